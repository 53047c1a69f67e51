// The sticker request as read, every default filled in, as JSON with the request's own
// camelCase keys in declaration order (an absent optional value is null).
#pragma once

#include "platform/json/json.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::cli {

platform::json::Json serialize_sticker_request(const pdf::impose::StickerRequest& request);

}  // namespace tunsel::cli
