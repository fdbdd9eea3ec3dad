// Text form of a wire message, for diagnostics lines.
#include "netwire/wire_message.h"

#include "netwire/typed_data.h"

namespace wire {

std::string WireMessage::ToString() const {
  std::string text = "{ Message id: " + std::to_string(id_) + " }";
  if (content_) text += "\n{ Dump: }\n" + content_->ToDumpText();
  return text;
}

}  // namespace wire
