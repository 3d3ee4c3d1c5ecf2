#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

// A wl_shm buffer in a memory file of its own, unmapped and released with
// it. Usable() is false when the memory could not be had.
class TShmBuffer {
public:
  TShmBuffer(wl_shm* Shm, uint32_t Format, int Width, int Height, int Stride, const char* Name);
  ~TShmBuffer();
  TShmBuffer(const TShmBuffer&) = delete;
  TShmBuffer& operator=(const TShmBuffer&) = delete;

  bool Usable() const { return FBuffer != nullptr; }
  bool Fits(uint32_t Format, int Width, int Height, int Stride) const {
    return Usable() && Format == FFormat && Width == FWidth && Height == FHeight && Stride == FStride;
  }
  wl_buffer* Buffer() const { return FBuffer; }
  uchar* Data() const { return FData; }
  int Stride() const { return FStride; }

  // Whether the compositor may still read the buffer: from its attachment
  // to a surface (MarkBusy) until the compositor releases it.
  bool Busy() const { return FBusy; }
  void MarkBusy() { FBusy = true; }

private:
  uint32_t FFormat;
  int FWidth, FHeight, FStride;
  size_t FSize = 0;
  int FFd = -1;
  uchar* FData = nullptr;
  wl_shm_pool* FPool = nullptr;
  wl_buffer* FBuffer = nullptr;
  bool FBusy = false;
};
