// Server error texts, the password hash and the settings defaults.
#include <gtest/gtest.h>

#include "netwire/client_settings.h"
#include "netwire/faults.h"
#include "netwire/password_hasher.h"
#include "netwire/server_error_texts.h"

namespace wire {
namespace {

// Pins down the server error texts, the password hash and the default settings. GetText picks a
// format by code and fills in the arguments. When the code is unknown or the arguments do not fit,
// it still returns a text, whereas Format called directly throws.
TEST(ServerErrorTextsTest, FormatsPlaceholdersAndRecoversFromBadArguments) {
  ClientLog log;
  const std::vector<std::string> args{"Lobby", "50"};
  EXPECT_EQ(ServerErrorTexts::GetText(4, log, args), "Zone Lobby is full, maximum users 50");
  EXPECT_EQ(ServerErrorTexts::GetText(25, log, args), ServerErrorTexts::GetText(27, log, args));
  for (int32_t code = 0; code < ServerErrorTexts::kCount; ++code) {
    for (int32_t other = code + 1; other < ServerErrorTexts::kCount; ++other) {
      // Codes 25 and 27 share one text on purpose of the check above; any other equal pair would
      // point to a copied table row.
      if (code == 25 && other == 27) continue;
      EXPECT_NE(ServerErrorTexts::FormatOf(code), ServerErrorTexts::FormatOf(other))
          << code << " " << other;
    }
  }
  // Too few arguments: one error line, and the raw format text comes back.
  testing::internal::CaptureStdout();
  // Code 4 needs two arguments and gets none.
  EXPECT_EQ(ServerErrorTexts::GetText(4, log), ServerErrorTexts::FormatOf(4));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_NE(out.find("ERROR"), std::string::npos);
  // Codes outside the table give a generic text instead of failing.
  EXPECT_EQ(ServerErrorTexts::GetText(99, log, args), "Unknown error 99");
  EXPECT_EQ(ServerErrorTexts::GetText(-1, log), "Unknown error -1");
}

TEST(ServerErrorTextsTest, Format) {
  const std::vector<std::string> args{"a", "b"};
  // Doubled braces stand for single ones, so {{x}} gives {x}, and arguments may be used in any
  // order.
  EXPECT_EQ(ServerErrorTexts::Format("{1}{0} {{x}}", args), "ba {x}");
  // With two arguments the highest valid index is 1. The long number is too big for an integer and
  // must fault like the others.
  for (std::string_view bad : {"{2}", "{", "}", "{x}", "{}", "{99999999999999999999}"}) {
    EXPECT_THROW(ServerErrorTexts::Format(bad, args), FormatFault) << bad;
  }
}

TEST(PasswordHasherTest, LowerCaseHexMd5OfUtf8) {
  EXPECT_EQ(PasswordHasher::Hash(""), "d47674ac2c7e54972b55dccb0338e717");
  EXPECT_EQ(PasswordHasher::Hash("abc"), "9098b617171e5464c43a69093fed6963");
  // The two bytes are one non-ASCII character; the digest is 16 bytes whatever the input, hence 32
  // hex digits.
  EXPECT_EQ(PasswordHasher::Hash("\xC3\xA4").size(), 32u);
}

TEST(ClientSettingsTest, Defaults) {
  ClientSettings s;
  EXPECT_EQ(s.Port(), 9933);
  EXPECT_EQ(s.HttpPort(), 8080);
  EXPECT_EQ(s.HttpsPort(), 8443);
  EXPECT_EQ(s.TunnelPollingRate(), 750);
  EXPECT_FALSE(s.TcpNoDelay());
  EXPECT_TRUE(s.UseHttpTunnel());
  // No zone is an empty optional, which differs from a zone with an empty name.
  EXPECT_FALSE(s.Zone().has_value());
  EXPECT_EQ(s.Host(), "127.0.0.1");
}

}  // namespace
}  // namespace wire
