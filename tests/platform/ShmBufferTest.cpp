// Sizes that a compositor describes for a copy are checked before any
// memory or any request: a width whose bytes do not fit its stride or
// overflow, and a buffer larger than a 32-bit pool can hold, give no buffer.
#include "platform/wayland/ShmBuffer.h"

#include <wayland-client-protocol.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(ShmBuffer, SizesThatCannotBeABufferGiveNone) {
  struct TCase {
    int Width, Height, Stride;
  };
  const std::vector<TCase> Cases{
      {0, 10, 40},
      {10, 0, 40},
      {-5, 10, 40},
      {10, -1, 40},
      {10, 10, 39},
      {INT_MAX, 1, 4},
      {0x40000001, 1, INT_MAX},
      {30000, 30000, 120000},
      {1, INT_MAX / 4 + 1, 4},
  };
  for (const TCase& C : Cases) {
    // No connection: any of these reaching the compositor would crash here.
    const TShmBuffer Buffer(nullptr, WL_SHM_FORMAT_ARGB8888, C.Width, C.Height, C.Stride, "korvex-test");
    EXPECT_FALSE(Buffer.Usable()) << C.Width << " x " << C.Height << ", stride " << C.Stride;
    EXPECT_EQ(Buffer.Buffer(), nullptr);
  }
}

} // namespace
