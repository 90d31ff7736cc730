#!/usr/bin/python3
# Cuts resources/fonts/tq580-language-label.ttf from WenQuanYi Zen Hei Mono:
# the two ideographs of the English page's "中文" label (and .notdef), their
# outlines, hinting and metrics unchanged, under a family name of their own so
# no other text resolves to it. The English text font lists it after its Latin
# faces (skin/qt/text_fonts.cpp): the label then draws as it did from the
# system's face, whose 17 MB file is no longer opened for it.
# Needs python3-fonttools (Debian); run again only when the label changes.
#   scripts/language-label-font.py [/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc]
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTCollection

SOURCE = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
FACE = "WenQuanYi Zen Hei Mono"
FAMILY = "TQ580 Language Label"
TEXT = "中文"
OUT = Path(__file__).resolve().parent.parent / "resources" / "fonts" / "tq580-language-label.ttf"


def family_of(font):
    name = font["name"].getDebugName(1)
    return name or ""


def main():
    # The bounding boxes as the face stores them: FreeType places a glyph by
    # its box and left side bearing, and boxes computed anew move the strokes
    # by a fraction of a pixel.
    collection = TTCollection(SOURCE, recalcBBoxes=False, recalcTimestamp=False)
    fonts = [f for f in collection.fonts if family_of(f) == FACE]
    if not fonts:
        sys.exit(f"{SOURCE} has no face {FACE!r}")
    font = fonts[0]
    options = subset.Options()
    options.glyph_names = False
    options.hinting = True  # the same rasterising as the system face
    options.notdef_outline = True
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    options.name_languages = [0x409]  # English only: no localised name of the system face
    options.name_legacy = True
    options.layout_features = []
    options.drop_tables += ["FFTM", "GDEF", "GPOS", "GSUB", "vhea", "vmtx", "EBDT", "EBLC", "EBSC", "DSIG"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=TEXT)
    subsetter.subset(font)
    names = font["name"]
    style = names.getDebugName(2) or "Regular"
    for record in list(names.names):
        if record.nameID in (1, 16):
            names.setName(FAMILY, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (4, 18):
            names.setName(f"{FAMILY} {style}", record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(FAMILY.replace(" ", "") + "-" + style, 6, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 3:
            names.setName(f"{FAMILY}: subset of {FACE}", 3, record.platformID, record.platEncID, record.langID)
    OUT.parent.mkdir(parents=True, exist_ok=True)
    font.save(OUT, reorderTables=True)
    print(f"wrote {OUT} ({OUT.stat().st_size} bytes) from {SOURCE}")


main()
