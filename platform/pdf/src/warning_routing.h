// MuPDF's warning and error callbacks, forwarding to the thread's WarningSink.
#pragma once

namespace tunsel::platform::pdf::detail {

void route_warning(void* user, const char* message);
void route_error(void* user, const char* message);

}  // namespace tunsel::platform::pdf::detail
