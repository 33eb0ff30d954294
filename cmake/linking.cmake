# How the Linux programs are linked. Start-up maps the pages of the
# executable it touches, and the kernel maps the file's cached pages 64 KiB
# at a time around each one, so whatever sits in the file between the code
# and data that start-up uses costs memory too. Each function and datum gets
# a section of its own, for the linker to drop what nothing calls, and the
# relative relocations are packed into a bitmap rather than listed one by one.
if(WIN32)
  return()
endif()
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(LINKER:--gc-sections)
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" SORVEL_LINKER_PACKS_RELATIVE_RELOCS)
if(SORVEL_LINKER_PACKS_RELATIVE_RELOCS)
  add_link_options(LINKER:-z,pack-relative-relocs)
endif()
