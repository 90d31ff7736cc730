# bash completion for tq580ctl, tq580 and tq580-emu. Function names and
# macro numbers come from tq580ctl itself, so they never drift from it.

_tq580ctl_functions() {
  # The short names of `tq580ctl functions`: the second column of the lines
  # that start with a code, up to the lighting modes' heading.
  "${1:-tq580ctl}" functions 2>/dev/null | awk '/^Lighting/ { exit } $1 ~ /^[0-9]+$/ { print $2 }'
}

_tq580ctl_lighting() {
  "${1:-tq580ctl}" functions 2>/dev/null | awk '/^Lighting/ { on = 1 } on && $1 ~ /^[0-9]+$/ { print $2 }'
}

_tq580ctl() {
  # Words split at blanks only: bash also splits at '=', which set's KEY=VALUE has.
  local line="${COMP_LINE:0:COMP_POINT}" words cword cur prev
  read -ra words <<<"$line"
  [[ "$line" == *[[:space:]] || ${#words[@]} -eq 0 ]] && words+=("")
  cword=$((${#words[@]} - 1))
  cur="${words[cword]}"
  prev="${words[cword - 1]}"
  local program="${words[0]}"
  local options="--dir --emulator --no-desktop --json --help --version"
  local commands="apply profile show set functions export import reset backup restore macros run status apps"

  # The command: the first word after the options (and their values).
  local i command="" at=0 global=()
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      --dir | --emulator) global+=("${words[i]}" "${words[i + 1]}"); ((i++)) ;;
      --no-desktop) global+=("${words[i]}") ;;
      -*) ;;
      *) command="${words[i]}"; at=$i; break ;;
    esac
  done

  case "$prev" in
    --dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --emulator) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "$options $commands" -- "$cur"))
    return
  fi

  local arg=$((cword - at)) # 1: the first argument of the command
  case "$command" in
    profile)
      if [ $arg -eq 1 ]; then
        COMPREPLY=($(compgen -W "1 2 3 4 5 name --json --help" -- "$cur"))
      elif [ "${words[at + 1]}" = name ] && [ $arg -eq 2 ]; then
        COMPREPLY=($(compgen -W "1 2 3 4 5" -- "$cur"))
      fi ;;
    show)
      [ $arg -eq 1 ] && COMPREPLY=($(compgen -W "1 2 3 4 5 --json --help" -- "$cur")) ;;
    set)
      if [[ "$cur" == *=* ]]; then
        local key="${cur%%=*}" value="${cur#*=}" values=""
        case "${key^^}" in
          BUTTON[1-8] | K[0-7]) values="$(_tq580ctl_functions "$program")" ;;
          LED_STATUS) values="$(_tq580ctl_lighting "$program") 0 1 2 3" ;;
          DPI_LEVEL | USB_SPEED) values="0 1 2 3" ;;
          DPI_SET_EN[0-3] | WHEEL_STATUS | MACRO_MODE2) values="0 1" ;;
          DPI_SET[0-3]) values="0 1 2 3 4 5 6 7 8 9 10 11" ;;
          DPI_SPEED | WHEEL_SPEED) values="0 1 2 3 4 5 6 7 8 9" ;;
        esac
        # Where '=' breaks words, bash completes only the part after it.
        local prefix="$key="
        [[ "$COMP_WORDBREAKS" == *=* ]] && prefix=""
        COMPREPLY=($(compgen -P "$prefix" -W "$values" -- "$value"))
      else
        local keys="button1= button2= button3= button4= button5= button6= button7= button8= K0= K1= K2= K3= K4= K5= K6= K7= DPI_LEVEL= WHEEL_STATUS= MACRO_MODE2= DPI_SET0= DPI_SET1= DPI_SET2= DPI_SET3= DPI_SET_EN0= DPI_SET_EN1= DPI_SET_EN2= DPI_SET_EN3= LED_STATUS= DPI_SPEED= WHEEL_SPEED= USB_SPEED= FIRE_TIME= --apply --help"
        COMPREPLY=($(compgen -W "$keys" -- "$cur"))
        compopt -o nospace 2>/dev/null
      fi ;;
    export | import | backup | restore)
      [ $arg -eq 1 ] && COMPREPLY=($(compgen -f -- "$cur")) ;;
    macros)
      if [ $arg -eq 1 ]; then
        COMPREPLY=($(compgen -W "list show export import --json --help" -- "$cur"))
      elif [ "${words[at + 1]}" = show ] && [ $arg -eq 2 ]; then
        local numbers
        numbers="$("$program" "${global[@]}" macros list 2>/dev/null | awk '{ print $1 }')"
        COMPREPLY=($(compgen -W "$numbers" -- "$cur"))
      elif [ $arg -eq 2 ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
      fi ;;
    run)
      if [ "$prev" = --profile ]; then
        COMPREPLY=($(compgen -W "1 2 3 4 5" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "--profile --help" -- "$cur"))
      fi ;;
    apps)
      if [ $arg -eq 1 ]; then
        COMPREPLY=($(compgen -W "list set remove clear default --json --help" -- "$cur"))
      elif [ "${words[at + 1]}" = set ] && [ $arg -eq 3 ]; then
        COMPREPLY=($(compgen -W "1 2 3 4 5" -- "$cur"))
      elif [ "${words[at + 1]}" = default ] && [ $arg -eq 2 ]; then
        COMPREPLY=($(compgen -W "1 2 3 4 5 none" -- "$cur"))
      fi ;;
    *)
      COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
  esac
}

_tq580() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
  case "$prev" in
    --dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --emulator) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  COMPREPLY=($(compgen -W "--tray --dir --emulator --help --version" -- "$cur"))
}

_tq580_emu() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
  case "$prev" in
    --socket | --log) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    press | release | click) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")); return ;;
  esac
  local w
  for w in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [ "$w" = ctl ]; then
      COMPREPLY=($(compgen -W "--socket press release click unplug plug state refuse" -- "$cur"))
      return
    fi
  done
  COMPREPLY=($(compgen -W "ctl --socket --log --unplugged --session-folder --help --version" -- "$cur"))
}

complete -F _tq580ctl tq580ctl
complete -F _tq580 tq580
complete -F _tq580_emu tq580-emu
