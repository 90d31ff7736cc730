# The layer table, bottom up. A library links only what stands before it:
# the layers below, and the libraries of its own layer written earlier in its
# row. OUTSIDE: the libraries from outside the tree the layer may link.
# Checked at configure time by tq580_check_layers (cmake/layering.cmake).

set(_core_outside "^Threads::Threads$")
set(_system_outside "^(Threads::Threads|PkgConfig::.+)$")

# The shared vocabulary and the ports: the interfaces the core calls and the
# platform implements (header-only, no links).
tq580_layer(base OUTSIDE "${_core_outside}" LIBS
  tq580_warnings tq580_common tq580_model tq580_ports)
# The INI engine every persistent value goes through.
tq580_layer(ini OUTSIDE "${_core_outside}" LIBS
  tq580_ini)
# The mouse link, the settings record and the macros.
tq580_layer(core OUTSIDE "${_core_outside}" LIBS
  tq580_device tq580_settings tq580_macros tq580_settings_apply)
# The button-action player and the skin logic.
tq580_layer(logic OUTSIDE "${_core_outside}" LIBS
  tq580_skin tq580_skin_pages tq580_player)
# The Linux adapters behind the ports: system libraries, no Qt, nothing of
# the program's composition above.
tq580_layer(platform OUTSIDE "${_system_outside}" LIBS
  tq580_platform_files tq580_use_system_files tq580_platform_process tq580_platform_search_path
  tq580_platform_desktop tq580_platform_launcher tq580_platform_notifier tq580_emu_protocol tq580_platform_emu
  tq580_platform_hid tq580_platform_input tq580_platform_realtime tq580_platform_session tq580_platform_dbus
  tq580_platform_focus tq580_platform_wayland tq580_platform_fonts)
# The program's composition: its state, the controller, the adapters it picks.
tq580_layer(app OUTSIDE "^(Threads::Threads|PkgConfig::.+|Qt6::Core)$" LIBS
  tq580_program_files tq580_program tq580_app tq580_runtime tq580_runtime_qt)
# The Qt side: skin painting and the windows.
tq580_layer(gui OUTSIDE "^(Threads::Threads|PkgConfig::.+|Qt6::[A-Za-z]+)$" LIBS
  tq580_skin_qt tq580_popups tq580_gui_macros tq580_shell tq580_gui)
# The programs and their parts.
tq580_layer(tools OUTSIDE "^(Threads::Threads|PkgConfig::.+|Qt6::[A-Za-z]+)$" LIBS
  tq580_window_options tq580_ctl_json tq580ctl tq580_emu_device tq580-emu tq580_emu_process tq580-skingen tq580)
# The shared helpers of tests and benchmarks: the product links none of them.
tq580_layer(tests LIBS
  tq580_tests_folder tq580_bench_folder)
