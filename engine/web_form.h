// The engine's web form (WWWForm): text fields and files for a POST. With a file among its
// parts the form is multipart/form-data, otherwise URL-encoded.
//
//   auto form = rt::MakeRef<WebForm>();
//   form->AddField("frame", "12");
//   form->AddBinaryData("file", png, "shot.png", "image/png");
//   auto post = rt::MakeRef<WebDownload>(url, form->Data(), form->Headers());
//
// Names, file names and MIME types are written into part headers: carriage returns, line feeds
// and quotes in them are replaced by '_' so an outside text cannot add headers or parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/web_download.h"
#include "runtime/object.h"

namespace engine {

class WebForm : public rt::Object {
 public:
  WebForm();

  void AddField(std::string name, std::string value);
  void AddBinaryData(std::string name, std::vector<uint8_t> data, std::string file_name = "",
                     std::string mime_type = "application/octet-stream");

  // The Content-Type header to send with the data.
  WebDownload::Headers Headers() const;
  std::vector<uint8_t> Data() const;
  bool IsMultipart() const { return multipart_; }
  const std::string& Boundary() const { return boundary_; }

 private:
  struct Part {
    std::string name;
    std::vector<uint8_t> data;
    std::string file_name;
    std::string mime_type;
    bool is_file = false;
  };
  std::vector<Part> parts_;
  std::string boundary_;
  bool multipart_ = false;
};

}  // namespace engine
