/*
 * Reads the screen size from the description filled in by a lock of the whole back buffer.
 */
#include "plugin/host_ops.h"

namespace morvane {

int32_t ProbeScreenSize(int32_t *width, int32_t *height) {
    if (!host_ready()) return -1;
    DisplaySurface *back = host_back_buffer();
    if (back == nullptr) return -1;
    DDSURFACEDESC desc;  // cleared by lock_whole
    // A failed lock returns without an unlock.
    if (dd::lock_whole(back, &desc) != 0) return -1;
    *width = static_cast<int32_t>(desc.dwWidth);
    *height = static_cast<int32_t>(desc.dwHeight);
    dd::unlock(back);
    return 0;
}

}  // namespace morvane
