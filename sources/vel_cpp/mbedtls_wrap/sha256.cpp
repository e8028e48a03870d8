/*
 * Hashes one block of memory by taking an mbedTLS context through setup, starts, update and
 * finish, asserting after each step that it returned zero.
 */
#include "vel_cpp/mbedtls_wrap/sha256.h"

#include "vel_cpp/utils/vel_assert.h"

#include <mbedtls/md.h>

namespace vel {

namespace {

void digest_step(int result)
{
    VEL_ASSERT(result == 0);
}

} // namespace

sha256_digest sha256(const std::uint8_t* data, std::size_t size)
{
    sha256_digest digest{};
    const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
    VEL_ASSERT(info != nullptr);
    mbedtls_md_context_t context;
    mbedtls_md_init(&context);
    // Declared after the init, so that leaving the function frees an initialised context.
    struct context_end
    {
        mbedtls_md_context_t& context;
        ~context_end() { mbedtls_md_free(&context); }
    } end{context};
    // The 0 asks for a plain digest, without HMAC.
    digest_step(mbedtls_md_setup(&context, info, 0));
    digest_step(mbedtls_md_starts(&context));
    digest_step(mbedtls_md_update(&context, data, size));
    digest_step(mbedtls_md_finish(&context, digest.data()));
    return digest;
}

} // namespace vel
