#include "common/message_sink.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(MessageArgs, KeepTheirKind) {
  MsgArgs args = msg_args(-3, 4u, 'x', "text", std::string("s"), 1.5);
  EXPECT_EQ(std::get<long long>(args[0]), -3);
  EXPECT_EQ(std::get<unsigned long long>(args[1]), 4u);
  EXPECT_EQ(std::get<long long>(args[2]), 'x');
  EXPECT_EQ(std::get<std::string>(args[3]), "text");
  EXPECT_EQ(std::get<std::string>(args[4]), "s");
  EXPECT_EQ(std::get<double>(args[5]), 1.5);
}

}  // namespace
}  // namespace tolvex
