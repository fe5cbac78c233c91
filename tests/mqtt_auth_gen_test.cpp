// The portal credentials: MD5 against known digests (the RFC's vectors and lengths around the
// 56- and 64-byte block edges) and the derivations against values computed independently with
// Python's hashlib from a test salt.
#include <gtest/gtest.h>

#include <string>

#include "md5_if.h"
#include "mqtt_auth_gen_if.h"

namespace {

// Turns a digest into text for comparison: 16 bytes give 32 hex digits, and hex has one more place
// for the terminator. The text goes in as a C string without a length, so a zero byte inside it
// would end the input early.
std::string md5_hex(const std::string& text) {
    u8_t digest[16];
    c8_t hex[33];
    md5String(text.c_str(), digest);
    mqtt_auth_gen_hex_2_ascii(digest, 16, hex);
    return hex;
}

TEST(Md5, KnownDigestsAcrossBlockEdges) {
    struct Row {
        std::string input;
        const char* digest;
    };
    // MD5 appends one marker byte and an 8-byte length, so 55 characters are the most that fit one
    // block (55 + 1 + 8 = 64). From 56 on the length moves into a second block, and 64 leaves a
    // block of padding alone.
    const Row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(md5_hex(r.input), r.digest) << "length " << r.input.size();
    }
}

TEST(Md5, UpdateInPiecesEqualsOneString) {
    const std::string text(130, 'x');
    MD5Context ctx;
    md5Init(&ctx);
    // The pieces are sized to meet the block edges in different states: 7 bytes leave a
    // part-filled block, 70 more make 77 and cross the edge at 64 with 13 left over, and the last
    // 53 cross the edge at 128 with 2 left over.
    md5Update(&ctx, reinterpret_cast<const u8_t*>(text.data()), 7);
    md5Update(&ctx, reinterpret_cast<const u8_t*>(text.data()) + 7, 70);
    md5Update(&ctx, reinterpret_cast<const u8_t*>(text.data()) + 77, text.size() - 77);
    md5Finalize(&ctx);
    c8_t hex[33];
    mqtt_auth_gen_hex_2_ascii(ctx.digest, 16, hex);
    EXPECT_EQ(std::string(hex), md5_hex(text));
}

TEST(MqttAuthGen, CredentialsAsThePortalDerivesThem) {
    const c8_t* salt = "0123456789abcdef0123456789abcdef";
    struct Row {
        const char* serial;
        const char* pin;
        const char* user;
        const char* password;
        const char* token;
    };
    const Row rows[] = {
        // 10-character serial: 6 digits; 6-character PIN: 10 digits.
        {"TEST123456", "abcdef", "TEST123456a83058", "abcdef94c4e26e0b", "c0a588de2b8bd2b1ab9c8e81d5adf161"},
        // The joined inputs of password and token are cut to 56 characters.
        {"ABCDEFGHIJKLMNO", "abcdefghijkl", "ABCDEFGHIJKLMNOd", "abcdefghijkla2e2",
         "b075bc0cbeb28dbd30d785061c11c38b"},
    };
    for (const Row& r : rows) {
        // User name and password are 16 characters and a terminator, the token 32 and a
        // terminator. The derived digits fill what the serial or PIN leaves free: a 15-character
        // serial gets one digit.
        c8_t user[17], password[17], token[33], lwt[50];
        mqtt_auth_gen_generate_webportal_username(r.serial, salt, user);
        mqtt_auth_gen_generate_webportal_password(r.pin, salt, password);
        mqtt_auth_gen_generate_mqtt_token(salt, r.serial, r.pin, token);
        mqtt_auth_gen_generate_last_will(r.serial, lwt);
        EXPECT_STREQ(user, r.user);
        EXPECT_STREQ(password, r.password);
        EXPECT_STREQ(token, r.token);
        EXPECT_EQ(std::string(lwt), std::string("d02/") + r.serial + "/v/1");
    }
}

TEST(MqttAuthGen, SerialOfSixteenOrMoreDoesNotOverrun) {
    // The serial has 21 characters, five more than fit. The 8 spare bytes hold a marker, so a
    // write past the terminator at index 16 shows at index 17 without leaving the array.
    c8_t user[17 + 8];
    std::fill(std::begin(user), std::end(user), '#');
    mqtt_auth_gen_generate_webportal_username("ABCDEFGHIJKLMNOPQRSTU", "0123456789abcdef0123456789abcdef",
                                              user);
    EXPECT_STREQ(user, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(user[17], '#');
}

} // namespace
