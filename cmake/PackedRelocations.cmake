# Packed relative relocations (DT_RELR). A position-independent binary carries one 24-byte
# relocation per pointer in its data (vtables, meta-object tables, string tables); the loader
# reads all of them at every start and their pages stay resident: about 350 KiB each in the portal
# and the modules library. Packed, the same relocations take a few KiB.
#
# The loader of this system checks that a packed binary names the C library's GLIBC_ABI_DT_RELR
# version, which the LLVM linker here does not record on its own; every linked binary therefore
# also takes relr-abi-need.c (see there). The check links and runs a packed program with it, so a
# linker or C library without the support leaves relocations unpacked.
include(CheckSourceRuns)

if(KV_HAVE_LLD)
  # Compiled here rather than as a target: a link option cannot depend on a target's objects.
  # Named after its source's hash, so that a changed source changes every link command and each
  # binary is linked again.
  set(need_source ${CMAKE_CURRENT_LIST_DIR}/relr-abi-need.c)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${need_source})
  file(MD5 ${need_source} need_hash)
  set(KV_RELR_NEED_OBJECT ${CMAKE_BINARY_DIR}/relr-abi-need-${need_hash}.o)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -fPIC -O2 -c ${need_source} -o ${KV_RELR_NEED_OBJECT}
                  RESULT_VARIABLE compiled)
  if(compiled EQUAL 0)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,--pack-dyn-relocs=relr ${KV_RELR_NEED_OBJECT})
    check_source_runs(C "
      static int values[3];
      int *const table[] = {values, values + 1, values + 2};
      int main(void) { return *table[1]; }" KV_HAVE_PACKED_RELOCATIONS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
endif()

if(KV_HAVE_PACKED_RELOCATIONS)
  add_link_options(-Wl,--pack-dyn-relocs=relr ${KV_RELR_NEED_OBJECT})
endif()
