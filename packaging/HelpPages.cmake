# Run at build time (cmake -P): the quovara tool's manual page and its bash completion,
# both made from the tool's own --help, so that they say what the built tool says.
#
# It walks the commands from `quovara --help` down: each command's "Subcommands:" list
# gives the commands below it, its "Options:" list the options it takes, and an option
# shown as "TEXT:{a,b}" the values it takes. Then
#   OUT_DIR/quovara.1.gz   help2man's page of `quovara --help`, with a section holding
#                          every subcommand's --help
#   OUT_DIR/quovara        the completion script (bash-completion's layout: one file per
#                          command, named after it)
#
# Set: QUOVARA_TOOL (the built tool), HELP2MAN (help2man's path), OUT_DIR.

get_filename_component(tool_dir "${QUOVARA_TOOL}" DIRECTORY)

# quovara_help(OUT WORDS...): the --help of `quovara WORDS...`, run by its bare name from
# PATH so that its usage lines say "quovara", as an installed tool's do.
function(quovara_help out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${tool_dir}:$ENV{PATH}"
                          quovara ${ARGN} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "quovara ${ARGN} --help failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# help_section(OUT TEXT TITLE): the lines of the section TITLE ("Options:") of a --help
# text, as a list: from the line after the title to the next empty line.
function(help_section out text title)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(inside FALSE)
  set(found "")
  foreach(line IN LISTS lines)
    if(line STREQUAL title)
      set(inside TRUE)
    elseif(inside AND line STREQUAL "")
      break()
    elseif(inside)
      list(APPEND found "${line}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The page's section of every subcommand and the completion's tables, filled by walk().
set(page_text "")
set(subcommand_table "")
set(option_table "")
set(value_table "")

# roff_text(OUT TEXT): TEXT as literal lines of a page: backslashes escaped, and a line
# that starts with a dot or an apostrophe kept from being read as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# walk(WORDS...): the command `quovara WORDS...` and every command below it.
function(walk)
  quovara_help(text ${ARGN})
  string(JOIN " " name quovara ${ARGN})
  if(ARGN)
    roff_text(body "${text}")
    string(APPEND page_text ".SS \"${name}\"\n.nf\n${body}.fi\n")
  endif()

  help_section(lines "${text}" "Options:")
  set(options "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  (-[A-Za-z0-9],)?(--[a-z0-9-]+)( [A-Z]+(:{([^}]*)})?)?")
      if(CMAKE_MATCH_1)
        string(REPLACE "," "" short "${CMAKE_MATCH_1}")
        list(APPEND options "${short}")
      endif()
      list(APPEND options "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_5)
        string(REPLACE "," " " set "${CMAKE_MATCH_5}")
        string(APPEND value_table "        [\"${name} ${CMAKE_MATCH_2}\"]=\"${set}\"\n")
      endif()
    endif()
  endforeach()
  list(JOIN options " " options)
  string(APPEND option_table "        [\"${name}\"]=\"${options}\"\n")

  help_section(lines "${text}" "Subcommands:")
  set(subcommands "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      list(APPEND subcommands "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(subcommands)
    list(JOIN subcommands " " words)
    string(APPEND subcommand_table "        [\"${name}\"]=\"${words}\"\n")
  endif()
  foreach(subcommand IN LISTS subcommands)
    walk(${ARGN} ${subcommand})
  endforeach()

  foreach(table page_text subcommand_table option_table value_table)
    set(${table} "${${table}}" PARENT_SCOPE)
  endforeach()
endfunction()

walk()

# The page: help2man's reading of `quovara --help` and `--version`, and the subcommands.
file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/quovara.h2m"
  "[SUBCOMMANDS]\nEach subcommand's own \\fB\\-\\-help\\fR:\n${page_text}"
  "[FILES]\n.TP\n.I /etc/quovara/registry.ini\nthe registry values: \\fBMyConfig\\fR names the configuration file\n"
  ".TP\n.I /etc/quovara/quovara.ini\nthe configuration the filter reads\n"
  ".TP\n.I /etc/quovara/system/inetsrv/config/ApplicationHost.config\nthe filters the nginx module loads\n"
  "[ENVIRONMENT]\n.TP\n.B QUOVARA_ROOT\nthe folder that stands for / in the paths above\n"
  "[SEE ALSO]\n.BR ngx_http_isapi_module (5),\n.BR nginx (8)\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${tool_dir}:$ENV{PATH}"
          ${HELP2MAN} --no-info --section=1 --name=IP\ geolocation\ for\ web\ servers
          --include=${OUT_DIR}/quovara.h2m --output=${OUT_DIR}/quovara.1 quovara
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
execute_process(COMMAND gzip -9n -c ${OUT_DIR}/quovara.1 OUTPUT_FILE ${OUT_DIR}/quovara.1.gz
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed (${status})")
endif()

# The completion: the command so far is found word by word in the subcommand table; an
# option's fixed values come first, then options for a word starting with "-", then the
# subcommands; with nothing to offer, bash completes file names (-o default).
file(WRITE "${OUT_DIR}/quovara"
"# bash completion for quovara: its subcommands, their options and the values an option
# takes from a fixed set, as the tool's --help listed them when it was built.
_quovara() {
    local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD - 1]}
    local command=quovara word i
    local -A subcommands=(
${subcommand_table}    )
    local -A options=(
${option_table}    )
    local -A values=(
${value_table}    )
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=\${COMP_WORDS[i]}
        case \" \${subcommands[\$command]-} \" in
        *\" \$word \"*) command=\"\$command \$word\" ;;
        esac
    done
    local offer
    if [[ -n \${values[\"\$command \$prev\"]+set} ]]; then
        offer=\${values[\"\$command \$prev\"]}
    elif [[ \$cur == -* ]]; then
        offer=\${options[\$command]-}
    else
        offer=\${subcommands[\$command]-}
    fi
    COMPREPLY=()
    [[ -n \$offer ]] && mapfile -t COMPREPLY < <(compgen -W \"\$offer\" -- \"\$cur\")
    return 0
}
complete -o default -F _quovara quovara
")
