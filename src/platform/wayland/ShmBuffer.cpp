/*
 * Makes one wl_shm buffer backed by a memfd of its own, sealed against shrinking and mapped
 * read-write into this process. The release listener clears the busy flag that MarkBusy sets. When
 * any step fails, the later members keep their defaults, so Usable() is false and the destructor
 * frees only what was made.
 */
#include "platform/wayland/ShmBuffer.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Data is the address of the owner's FBusy. The destructor destroys the wl_buffer first, so no
// release can arrive after that.
const wl_buffer_listener BufferListener = {
    .release = [](void* Data, wl_buffer*) { *static_cast<bool*>(Data) = false; },
};

} // namespace

TShmBuffer::TShmBuffer(wl_shm* Shm, uint32_t Format, int Width, int Height, int Stride, const char* Name)
    : FFormat(Format), FWidth(Width), FHeight(Height), FStride(Stride) {
  // A pool's size is a 32-bit number.
  if (Width <= 0 || Height <= 0 || Stride / 4 < Width || size_t(Stride) * size_t(Height) > size_t(INT32_MAX))
    return;
  FSize = size_t(Stride) * size_t(Height);
  FFd = memfd_create(Name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (FFd < 0 || ftruncate(FFd, off_t(FSize)) != 0)
    return;
  // The compositor must not shrink it under us, nor we under it.
  fcntl(FFd, F_ADD_SEALS, F_SEAL_SHRINK);
  void* Data = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
  if (Data == MAP_FAILED)
    return;
  FData = static_cast<uchar*>(Data);
  FPool = wl_shm_create_pool(Shm, FFd, int32_t(FSize));
  FBuffer = wl_shm_pool_create_buffer(FPool, 0, Width, Height, Stride, Format);
  wl_buffer_add_listener(FBuffer, &BufferListener, &FBusy);
}

TShmBuffer::~TShmBuffer() {
  if (FBuffer)
    wl_buffer_destroy(FBuffer);
  if (FPool)
    wl_shm_pool_destroy(FPool);
  if (FData)
    munmap(FData, FSize);
  if (FFd >= 0)
    close(FFd);
}
