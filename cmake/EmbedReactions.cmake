# cmake -DLIST=<reactions.txt> -DOUT=<file.cpp> -P EmbedReactions.cmake
# Writes sticker_reactions(): the reaction drawings the list names, in its order, each the bytes of
# "<name>.svg" beside the list, so that the picker shows the drawings the emoji atlas is made from.
get_filename_component(folder "${LIST}" DIRECTORY)
file(STRINGS "${LIST}" lines ENCODING UTF-8)
set(arrays "")
set(rows "")
set(index 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR name MATCHES "^#")
    continue()
  endif()
  if(name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "reaction name \"${name}\" has a quote or a backslash")
  endif()
  set(file "${folder}/${name}.svg")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "the reaction drawing ${file} is missing")
  endif()
  file(READ "${file}" bytes HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
  string(APPEND arrays "constexpr char drawing_${index}[] = {${bytes}0};\n")
  string(APPEND rows "      {\"${name}\", {drawing_${index}, sizeof(drawing_${index}) - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  message(FATAL_ERROR "${LIST} names no reaction")
endif()
set(text "// Generated from ${LIST}; edit the drawings there.
#include \"kavelo/app/view/board_bar_rules.hpp\"

namespace kavelo::app {
namespace {
${arrays}}  // namespace

std::span<const Reaction> sticker_reactions() {
  static constexpr Reaction reactions[] = {
${rows}  };
  return reactions;
}

}  // namespace kavelo::app
")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
