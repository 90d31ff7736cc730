# fish completion for tq580ctl. Function names and macro numbers come from
# tq580ctl itself.

function __tq580ctl_names --argument-names which
    tq580ctl functions 2>/dev/null | awk -v which=$which '
        /^Lighting/ { lighting = 1 }
        $1 ~ /^[0-9]+$/ && ((which == "lighting") == (lighting == 1)) { print $2 "\t" $3 " " $4 }'
end

function __tq580ctl_set_values
    set -l token (commandline -ct)
    if string match -qri '^(button[1-8]|K[0-7])=' -- $token
        set -l key (string split -m1 = -- $token)[1]
        for name in (__tq580ctl_names functions)
            echo "$key=$name"
        end
    else if string match -qri '^LED_STATUS=' -- $token
        set -l key (string split -m1 = -- $token)[1]
        for name in (__tq580ctl_names lighting)
            echo "$key=$name"
        end
    else
        for key in button{1,2,3,4,5,6,7,8} K{0,1,2,3,4,5,6,7} DPI_LEVEL WHEEL_STATUS MACRO_MODE2 \
                DPI_SET{0,1,2,3} DPI_SET_EN{0,1,2,3} LED_STATUS DPI_SPEED WHEEL_SPEED USB_SPEED FIRE_TIME
            echo "$key="
        end
    end
end

function __tq580ctl_macro_numbers
    tq580ctl macros list 2>/dev/null | awk '{ print $1 "\t" $2 }'
end

set -l commands apply profile show set functions export import reset backup restore macros run status apps
complete -c tq580ctl -f
complete -c tq580ctl -n "not __fish_seen_subcommand_from $commands" -l dir -r -a '(__fish_complete_directories)' -d 'portable program folder'
complete -c tq580ctl -n "not __fish_seen_subcommand_from $commands" -l emulator -r -F -d 'socket of tq580-emu'
complete -c tq580ctl -n "not __fish_seen_subcommand_from $commands" -l no-desktop -d 'leave the desktop pointer speed alone'
complete -c tq580ctl -l json -d 'print one JSON document'
complete -c tq580ctl -l help -d 'describe the program or command'
complete -c tq580ctl -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'
complete -c tq580ctl -n "not __fish_seen_subcommand_from $commands" -a "$commands"
complete -c tq580ctl -n '__fish_seen_subcommand_from profile show; and not __fish_seen_subcommand_from 1 2 3 4 5' -a '1 2 3 4 5'
complete -c tq580ctl -n '__fish_seen_subcommand_from profile; and not __fish_seen_subcommand_from name 1 2 3 4 5' -a name -d 'print or set a profile name'
complete -c tq580ctl -n '__fish_seen_subcommand_from set' -l apply -d 'also push to the mouse'
complete -c tq580ctl -n '__fish_seen_subcommand_from set' -a '(__tq580ctl_set_values)'
complete -c tq580ctl -n '__fish_seen_subcommand_from export import backup restore' -F
complete -c tq580ctl -n '__fish_seen_subcommand_from macros; and not __fish_seen_subcommand_from list show export import' -a 'list show export import'
complete -c tq580ctl -n '__fish_seen_subcommand_from macros; and __fish_seen_subcommand_from show' -a '(__tq580ctl_macro_numbers)'
complete -c tq580ctl -n '__fish_seen_subcommand_from run' -l profile -x -a '1 2 3 4 5'
complete -c tq580ctl -n '__fish_seen_subcommand_from apps; and not __fish_seen_subcommand_from list set remove clear default' -a 'list set remove clear default'
complete -c tq580ctl -n '__fish_seen_subcommand_from apps; and __fish_seen_subcommand_from default' -a '1 2 3 4 5 none'

complete -c tq580 -l tray -d 'start hidden in the tray'
complete -c tq580 -l dir -r -a '(__fish_complete_directories)' -d 'the program folder'
complete -c tq580 -l emulator -r -F -d 'socket of tq580-emu'
complete -c tq580 -l help -d 'describe the program'
complete -c tq580 -l version -d 'print the version'

complete -c tq580-emu -l socket -r -F -d 'the server socket'
complete -c tq580-emu -l log -r -F -d 'the JSON log'
complete -c tq580-emu -l unplugged -d 'start unplugged'
complete -c tq580-emu -l session-folder -d 'print the private session folder'
complete -c tq580-emu -l help -d 'describe the program'
complete -c tq580-emu -l version -d 'print the version'
complete -c tq580-emu -n 'not __fish_seen_subcommand_from ctl' -a ctl -d 'control the running emulator'
complete -c tq580-emu -n '__fish_seen_subcommand_from ctl; and not __fish_seen_subcommand_from press release click unplug plug state refuse' -a 'press release click unplug plug state refuse'
complete -c tq580-emu -n '__fish_seen_subcommand_from press release click' -a '1 2 3 4 5 6 7 8'
