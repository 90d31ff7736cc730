// Tells tq580 which window is in front. GNOME Shell offers programs no public
// way to learn it on Wayland, so tq580 asks this extension: it calls Watch()
// on the object below, on the shell's own bus connection, and from then on
// the extension calls the program back (and only it, never a broadcast) with
// the focused window's app id (WM_CLASS on X11) and program name, once at
// once and at each change of focus. Only tq580's own programs (by the file
// their process runs) may watch. A program that left the bus is dropped at
// the first call that finds it gone. Ready, a signal, says the extension is
// there: programs that started before it ask then.
'use strict';

const { Gio, GLib } = imports.gi;

const SOURCE_PATH = '/io/github/tq580/tq580/FocusSource';
const SOURCE_XML = `<node>
  <interface name="io.github.tq580.tq580.FocusSource1">
    <method name="Watch"/>
    <signal name="Ready"/>
  </interface>
</node>`;
const CALLBACK_PATH = '/io/github/tq580/tq580/Focus';
const CALLBACK_INTERFACE = 'io.github.tq580.tq580.Focus1';
// A program that does not answer must not pile up calls.
const CALL_TIMEOUT_MS = 5000;
const WATCHERS = ['tq580', 'tq580ctl'];

// The file name of the program that shows `window`, '' when unknown.
function programOf(pid) {
    if (pid <= 0)
        return '';
    try {
        return GLib.path_get_basename(GLib.file_read_link(`/proc/${pid}/exe`));
    } catch (e) {
        try {
            const [, bytes] = GLib.file_get_contents(`/proc/${pid}/comm`);
            return new TextDecoder().decode(bytes).trim();
        } catch (e2) {
            return '';
        }
    }
}

class FocusSource {
    constructor() {
        this._watchers = new Set(); // unique bus names
    }

    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(SOURCE_XML, this);
        this._object.export(Gio.DBus.session, SOURCE_PATH);
        // A program that started before (at login, or before the extension
        // was enabled) asks now.
        this._object.emit_signal('Ready', null);
        this._focusChanged = global.display.connect('notify::focus-window', () => {
            // Nothing in front (the overview, an empty desktop) changes no profile.
            if (global.display.focus_window)
                this._watchers.forEach(name => this._tell(name));
        });
    }

    disable() {
        global.display.disconnect(this._focusChanged);
        this._object.unexport();
        this._object = null;
        this._watchers.clear();
    }

    WatchAsync(params, invocation) {
        const name = invocation.get_sender();
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [name]), null,
            Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, null, (connection, result) => {
                let pid = 0;
                try {
                    [pid] = connection.call_finish(result).deep_unpack();
                } catch (e) {}
                if (!WATCHERS.includes(programOf(pid))) {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                        'only tq580 learns the window in front');
                    return;
                }
                this._watchers.add(name);
                invocation.return_value(null);
                this._tell(name);
            });
    }

    _tell(name) {
        const window = global.display.focus_window;
        const names = window ? [window.get_wm_class() ?? '', programOf(window.get_pid())] : ['', ''];
        Gio.DBus.session.call(name, CALLBACK_PATH, CALLBACK_INTERFACE, 'Activated',
            new GLib.Variant('(ss)', names), null, Gio.DBusCallFlags.NO_AUTO_START,
            CALL_TIMEOUT_MS, null, (connection, result) => {
                try {
                    connection.call_finish(result);
                } catch (e) {
                    if (e.matches(Gio.DBusError, Gio.DBusError.SERVICE_UNKNOWN) ||
                        e.matches(Gio.DBusError, Gio.DBusError.NAME_HAS_NO_OWNER))
                        this._watchers.delete(name);
                }
            });
    }
}

function init() {
    return new FocusSource();
}
