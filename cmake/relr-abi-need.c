/* Linked into every program and library of the build when relative relocations are packed.
 *
 * The C library refuses to load an object with packed relative relocations (DT_RELR) unless the
 * object names the library's GLIBC_ABI_DT_RELR version among its needs. Newer linkers record that
 * need themselves; the LLVM linker of this system does not, but it records the version of every
 * symbol taken from a shared library, and the C library defines a symbol of that name in that
 * version. One reference to it is enough; taken in code through the global offset table (this file
 * is compiled position-independent), it links into programs as well as libraries. The reference
 * is weak: the GNU linker does not resolve a version's own name, and would refuse to link another
 * program against a library that needs it. */
extern const char GLIBC_ABI_DT_RELR __attribute__((weak));
__attribute__((used)) static const void* relr_abi_need(void)
{
    return &GLIBC_ABI_DT_RELR;
}
