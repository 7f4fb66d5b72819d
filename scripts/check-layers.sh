#!/usr/bin/env bash
# Checks which folders may use which: each subsystem includes and links only itself and the
# layers below it, so that platform/ stays the bottom and nothing depends upwards.
#   platform  <- nothing above it
#   registration  <- platform (the web servers' registration file formats)
#   geodb, config  <- platform
#   filter  <- geodb, config, platform
#   host  <- registration, platform (the hosts never include the filters they load)
#   iis  <- registration, config, platform
#   panel  <- iis, registration, config, platform
#   tools  <- host, iis, registration, geodb, config, platform
#   tests, bench, fuzz, packaging  <- anything
# Within panel/, panel/logic/ (the pages' behaviour without a toolkit) includes no Qt
# header and nothing of panel/ outside panel/logic/, and its targets link no Qt6:: target
# and no target of panel/ outside panel/logic/, so that any toolkit's view can sit on it.
# Test code (*_test.cpp and testing/ folders, and the targets built only from them) may
# also use host/, to run a filter library in the in-process host.
#
# Every source is read, tracked by git or not (what .gitignore leaves out excepted), and
# each include is taken by the file it names: a "quoted" or <angled> path from the root
# (`platform/Registry.h`), or one relative to the including file (`../panel/PageMain.h`).
# An <angled> include counts only when its first folder is one of the tree's own, so that
# system headers pass. The link edges are those of target_link_libraries and of the
# project's test and benchmark functions (quovara_test ... LIBS, quovara_panel_test),
# between targets that the CMakeLists.txt files define, each target belonging to the
# folder whose CMakeLists.txt defines it. platform/windows/ is a CMake project of its own,
# whose targets link only Windows libraries, and is not read for links.
#
#   bash scripts/check-layers.sh [TREE]
# checks TREE (default: this repository). Prints each include and link that breaks a rule;
# exit 1 if any.
set -euo pipefail
tree=${1:-"$(dirname "$0")/.."}
cd "$tree"

declare -A allowed=(
  [platform]="platform"
  [registration]="registration platform"
  [geodb]="geodb platform"
  [config]="config platform"
  [filter]="filter geodb config platform"
  [host]="host registration platform"
  [iis]="iis registration config platform"
  [panel]="panel iis registration config platform"
  [tools]="tools host iis registration geodb config platform"
)

# tree_files PATTERN...: the files of the tree matching the patterns, tracked or not.
tree_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- "$@" |
      while IFS= read -r file; do [ -f "$file" ] && echo "$file"; done
  else
    local names=()
    for pattern in "$@"; do names+=(-o -name "$pattern"); done
    find . -type f \( "${names[@]:1}" \) -not -path './build*' | sed 's|^\./||'
  fi
}

# is_test_code FILE: a test source or a file of a testing/ folder.
is_test_code() {
  case $1 in
    *_test.cpp | */testing/*) return 0 ;;
  esac
  return 1
}

# resolved FILE INCLUDED: the repository path that an include of INCLUDED in FILE names.
resolved() {
  local file=$1 included=$2
  case $included in
    ./* | ../*) included="$(dirname "$file")/$included" ;;
    */./* | */../*) ;;
    *)
      echo "$included"
      return
      ;;
  esac
  realpath -m --relative-to=. -- "$included"
}

failures=0
# check FOLDER TEST WHAT USED: reports WHAT when FOLDER (test code when TEST is 1) may not
# use the folder of the path or target folder USED.
check() {
  local folder=$1 test=$2 what=$3 used=$4 layers
  [ -n "${allowed[$folder]+set}" ] || return 0
  layers=" ${allowed[$folder]} "
  [ "$test" -eq 1 ] && layers+="host "
  if [[ $layers != *" ${used%%/*} "* ]]; then
    echo "$what: $folder may use only${layers% }" >&2
    failures=$((failures + 1))
  fi
}

# check_logic_include FILE KIND INCLUDED: reports an include of panel/logic/'s FILE that
# names a Qt header or a header of panel/ outside panel/logic/.
check_logic_include() {
  local file=$1 kind=$2 included=$3 path
  if [ "$kind" = angled ] && [[ $included == Q* ]]; then
    echo "$file includes <$included>: panel/logic may use no Qt header" >&2
    failures=$((failures + 1))
    return
  fi
  path=$(resolved "$file" "$included")
  if [[ $path == panel/* && $path != panel/logic/* ]]; then
    echo "$file includes \"$included\": panel/logic may use only panel/logic of panel/" >&2
    failures=$((failures + 1))
  fi
}

# The includes.
declare -A own_folder=()
for folder in */; do own_folder[${folder%/}]=1; done
while IFS= read -r file; do
  folder=${file%%/*}
  [ -n "${allowed[$folder]+set}" ] || continue
  test=0
  is_test_code "$file" && test=1
  while IFS= read -r line; do
    kind=${line%% *}
    included=${line#* }
    if [[ $file == panel/logic/* ]]; then
      check_logic_include "$file" "$kind" "$included"
    fi
    [[ $included == */* ]] || continue
    path=$(resolved "$file" "$included")
    if [ "$kind" = angled ] && [ -z "${own_folder[${path%%/*}]+set}" ]; then
      continue
    fi
    check "$folder" "$test" "$file includes \"$included\"" "$path"
  done < <(sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/quoted \1/p' \
    -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/angled \1/p' "$file")
done < <(tree_files '*.c' '*.cc' '*.cpp' '*.h' '*.def')

# The link edges. Each command of interest, its parentheses balanced, becomes one line:
# FOLDER COMMAND ARGUMENT... (comments and quotes dropped).
mapfile -t lists < <(tree_files CMakeLists.txt '*/CMakeLists.txt' | grep -v '^platform/windows/')
commands=$(for list in "${lists[@]}"; do
  awk -v folder="${list%%/*}" -v dir="$(dirname "$list")" '
    { sub(/#.*/, "") }
    !open && match($0, /^[[:space:]]*(add_library|add_executable|target_sources|target_link_libraries|quovara_test|quovara_panel_test)[[:space:]]*\(/) {
      open = 1; text = ""; depth = 0
    }
    open {
      text = text " " $0
      depth += gsub(/\(/, "(") - gsub(/\)/, ")")
      if (depth <= 0) {
        gsub(/[()"]/, " ", text); gsub(/[[:space:]]+/, " ", text)
        print folder " " dir text
        open = 0
      }
    }' "$list"
done)

# Which folder each target belongs to, and whether it is built only from test code (1).
declare -A target_folder=() target_test=() target_dir=()
# note_sources DIR TARGET WORD...: the sources of TARGET given to add_library,
# add_executable or target_sources. A test source makes a target test code unless it has
# another source; any other source (a list in a variable too) makes it production code.
note_sources() {
  local dir=$1 target=$2 word
  shift 2
  for word in "$@"; do
    case $word in
      STATIC | SHARED | MODULE | OBJECT | INTERFACE | EXCLUDE_FROM_ALL | PRIVATE | PUBLIC) ;;
      *)
        if is_test_code "$dir/$word"; then
          target_test[$target]=${target_test[$target]:-1}
        else
          target_test[$target]=0
        fi
        ;;
    esac
  done
}
while read -r folder dir command target rest; do
  [[ $target == *'$'* ]] && continue
  # shellcheck disable=SC2086
  set -- $rest
  case $command in
    add_library | add_executable)
      target_folder[$target]=$folder
      target_dir[$target]=$dir
      note_sources "$dir" "$target" "$@"
      ;;
    quovara_test | quovara_panel_test)
      target_folder[$target]=$folder
      target_test[$target]=1
      ;;
    target_sources) note_sources "$dir" "$target" "$@" ;;
  esac
done <<<"$commands"

# check_logic_link DIR TARGET NAME: reports TARGET of panel/logic/ linking a Qt6:: target
# or a target of panel/ outside panel/logic/.
check_logic_link() {
  local dir=$1 target=$2 name=$3 used=${target_dir[$3]:-}
  if [[ $name == Qt6::* || $name == Qt::* ]] ||
    [[ $used == panel || ($used == panel/* && $used != panel/logic*) ]]; then
    echo "$dir/CMakeLists.txt: $target links $name: panel/logic may link no Qt and only panel/logic of panel/" >&2
    failures=$((failures + 1))
  fi
}

# libs_of WORD...: the words after LIBS of a quovara_test call, one a line.
libs_of() {
  local word libs=0
  for word in "$@"; do
    case $word in
      LIBS) libs=1 ;;
      SOURCES) libs=0 ;;
      *) [ "$libs" -eq 0 ] || echo "$word" ;;
    esac
  done
}
while read -r folder dir command target rest; do
  [[ $target == *'$'* ]] && continue
  # shellcheck disable=SC2086
  set -- $rest
  case $command in
    target_link_libraries) linked=("$@") ;;
    quovara_test) mapfile -t linked < <(libs_of "$@") ;;
    quovara_panel_test) linked=(quovara_panel_testing) ;;
    *) linked=() ;;
  esac
  for name in "${linked[@]}"; do
    if [[ $dir == panel/logic || $dir == panel/logic/* ]]; then
      check_logic_link "$dir" "$target" "$name"
    fi
    [ -n "${target_folder[$name]+set}" ] || continue
    check "$folder" "${target_test[$target]:-0}" \
      "$dir/CMakeLists.txt: $target links $name (${target_folder[$name]}/)" "${target_folder[$name]}"
  done
done <<<"$commands"

if [ "$failures" -ne 0 ]; then
  echo "check-layers: $failures include(s) or link(s) cross the layers" >&2
  exit 1
fi
echo "check-layers: every include and link keeps to its layer"
