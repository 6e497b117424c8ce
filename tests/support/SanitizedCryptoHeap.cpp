// Under AddressSanitizer every malloc and free is recorded with its stack. SQLCipher derives a page key with
// tens of thousands of HMAC rounds in OpenSSL, each of which allocates and frees: recorded, that makes every open
// of a book about a second. OpenSSL is not instrumented, so its own heap is handed to the C library's allocator
// directly; everything of ours stays on the sanitizer's heap.
#include <dlfcn.h>

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

void* cryptoMalloc(std::size_t size, const char*, int)
{
    return __libc_malloc(size);
}

void* cryptoRealloc(void* pointer, std::size_t size, const char*, int)
{
    return __libc_realloc(pointer, size);
}

void cryptoFree(void* pointer, const char*, int)
{
    __libc_free(pointer);
}

using SetMemFunctions = int (*)(void* (*)(std::size_t, const char*, int),
                                void* (*)(void*, std::size_t, const char*, int), void (*)(void*, const char*, int));

// Before main, while OpenSSL has allocated nothing yet (after its first allocation it refuses, and the default
// stays: slower, never wrong).
const bool installed = [] {
    auto set = reinterpret_cast<SetMemFunctions>(dlsym(RTLD_DEFAULT, "CRYPTO_set_mem_functions"));
    return set && set(cryptoMalloc, cryptoRealloc, cryptoFree) == 1;
}();

} // namespace
