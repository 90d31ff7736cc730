// The warning box takes its outline as the main window does: stored beside
// its mask while that matches the picture, else decoded from it.
#include "gui/warning_dlg.h"

#include "skin/mask_outline_file.h"
#include "skin/qt/mask_region.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tq580::gui {
namespace {

namespace fs = std::filesystem;

const fs::path kSkinFolder = MakeSkinFolder(fs::path(TQ580_SOURCE_DIR) / "data");

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WarningDlg, ShapesItselfFromTheStoredOutlineWhileItMatchesTheMask) {
    const auto shipped = DecodeMaskOutline(kSkinFolder, skin_pictures::WarningMask);
    ASSERT_TRUE(shipped.has_value());
    const std::string mask = Bytes(SkinFilePath(kSkinFolder, skin_pictures::WarningMask));
    // Unlike the picture's own outline, so that the shape shows where it came from.
    const QRegion stored(5, 6, 70, 40);
    const std::string outline = FormatMaskOutline(mask, shipped->size, {{5, 6, 70, 40}});
    std::string edited = mask;
    edited.insert(edited.size() - 2, "x"); // bytes before the JPEG's end marker: the same picture
    struct Case {
        const char* name;
        const std::string* outline;
        const std::string* mask;
        QRegion shape;
    };
    const Case cases[] = {
        {"matching", &outline, &mask, stored},
        {"no outline", nullptr, &mask, shipped->region},
        {"the mask's file changed", &outline, &edited, shipped->region},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        std::ofstream(folder.file("warning_mask.jpg"), std::ios::binary) << *c.mask;
        if (c.outline != nullptr)
            std::ofstream(folder.file("warning_mask.outline"), std::ios::binary) << *c.outline;
        fs::copy_file(SkinFilePath(kSkinFolder, skin_pictures::WarningNormal),
                      folder.file("warning_normal.jpg"));
        PopupContext ctx;
        ctx.skinFolder = folder.path();
        WarningDlg dialog(nullptr, ctx, QRect(60, 60, 10, 10));
        EXPECT_EQ(dialog.mask(), c.shape);
        EXPECT_EQ(dialog.size(), QSize(shipped->size.width, shipped->size.height));
    }
}

} // namespace
} // namespace tq580::gui
