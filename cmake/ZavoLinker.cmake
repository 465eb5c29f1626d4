# Links with lld where it is installed: test binaries are many and large, and
# lld links them several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ZAVO_HAVE_LLD)
if(ZAVO_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
