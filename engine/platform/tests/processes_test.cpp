#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace engine::platform {
namespace {

TEST(PlatformProcesses, ARunningProcessIsAliveAndAReapedOneIsNot) {
  EXPECT_EQ(process_id(), static_cast<long>(getpid()));
  EXPECT_TRUE(process_alive(process_id()));
  EXPECT_TRUE(process_alive(1));  // init: another user's process counts too
  // Signal 0 to 0 or a negative id would ask about a whole process group.
  EXPECT_FALSE(process_alive(0));
  EXPECT_FALSE(process_alive(-1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(process_alive(child));
}

}  // namespace
}  // namespace engine::platform
