# The texts that go into the Windows zip, with Windows' line ends:
#   OUT/README.txt        README's "quorvel-cli on Windows" section, the
#                         first a Windows user reads
#   OUT/quorvel-cli.txt   the manual page PAGE as Windows has it
#                         (-rwindows=1), set as plain text by groff
#   OUT/command-line.txt  README's "Command line" section, as it stands
# Run as cmake -DPAGE=... -DREADME=... -DOUT=... -P render_texts.cmake.
find_program(GROFF groff REQUIRED)

function(write_crlf path text)
  string(REGEX REPLACE "\r?\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

# ASCII, unhyphenated, without bold, underline or overstrike: text any
# editor shows as it is.
execute_process(COMMAND ${GROFF} -man -rHY=0 -rwindows=1 -Tascii -P-cbou ${PAGE} OUTPUT_VARIABLE page RESULT_VARIABLE status
                ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not set ${PAGE}: ${warnings}")
endif()
write_crlf(${OUT}/quorvel-cli.txt "${page}")

# A section of the README, from its heading up to the next heading of the
# same level.
file(READ ${README} readme)
function(write_section heading path)
  string(FIND "${readme}" "\n## ${heading}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${README} has no \"## ${heading}\" section")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${readme}" ${start} -1 section)
  string(FIND "${section}" "\n## " end)
  string(SUBSTRING "${section}" 0 ${end} section)
  write_crlf(${path} "${section}\n")
endfunction()
write_section("quorvel-cli on Windows" ${OUT}/README.txt)
write_section("Command line" ${OUT}/command-line.txt)
