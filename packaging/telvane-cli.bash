# bash completion for telvane-cli: its commands, their options, and table files
# (*.CWD) after --table.

_telvane_cli() {
    local cur prev words cword
    _init_completion || return

    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            --ascii) ;;
            -*) ;;
            *) command=$word; break ;;
        esac
    done

    case $prev in
        --table)
            _filedir '@(cwd|CWD)'
            return ;;
        --file|-o)
            _filedir
            return ;;
        --level)
            COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8 9 10' -- "$cur"))
            return ;;
        --detector)
            COMPREPLY=($(compgen -W 'squelch filter' -- "$cur"))
            return ;;
        --squelch)
            return ;;
    esac

    local options
    case $command in
        "")
            COMPREPLY=($(compgen -W '--ascii --version --help encode decode dump make-table
                play render receive skim keyd practice' -- "$cur"))
            return ;;
        encode|decode) options='--table --file' ;;
        play) options='--table --file --level --framing' ;;
        render) options='--table --file --level --framing -o' ;;
        receive) options='--table --detector --squelch --follow' ;;
        skim) options='--table --switch --follow --json --spots --dial --node' ;;
        keyd) options='--port --listen --output --speed --table --switch --rig-model --rig-port
            --rig-speed' ;;
        practice) options='--table --switch --lesson --minutes --wpm --farnsworth --kind --seed
            --pitch -o' ;;
        dump)
            _filedir '@(cwd|CWD)'
            return ;;
        make-table)
            _filedir
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command == receive || $command == skim ]]; then
        _filedir '@(wav|WAV)'
    fi
} &&
    complete -F _telvane_cli telvane-cli
