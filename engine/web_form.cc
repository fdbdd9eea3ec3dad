// Form encodings: multipart/form-data with a random boundary, or URL-encoded fields.
#include "engine/web_form.h"

#include <random>

namespace engine {
namespace {

// Works on its own copy, so the stored part keeps the original text. The NUL byte is replaced as
// well. Each bad byte becomes one '_', so the length stays the same: a"b turns into a_b.
std::string HeaderSafe(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == '"' || c == '\0') c = '_';
  }
  return text;
}

// Reads the text as unsigned bytes so that c >> 4 stays within 0 to 15 for bytes above 127. A
// space becomes '+', which is why a literal '+' has to go out as %2B; '&' (0x26) becomes %26 and
// cannot split a field.
std::string UrlEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void Append(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

WebForm::WebForm() {
  static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  // The bounds are inclusive and sizeof counts the terminating NUL: 63 - 2 = 61 is the index of
  // the last letter.
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  boundary_ = "----form-";
  for (int i = 0; i < 32; ++i) boundary_ += kChars[pick(device)];
}

void WebForm::AddField(std::string name, std::string value) {
  parts_.push_back(
      {std::move(name), std::vector<uint8_t>(value.begin(), value.end()), "", "", false});
}

void WebForm::AddBinaryData(std::string name, std::vector<uint8_t> data, std::string file_name,
                            std::string mime_type) {
  if (file_name.empty()) file_name = "file.dat";
  parts_.push_back(
      {std::move(name), std::move(data), std::move(file_name), std::move(mime_type), true});
  // Nothing resets this flag, so one file switches Headers and Data to multipart for all parts,
  // earlier text fields included. Take both after the last part is added, or header and body may
  // disagree.
  multipart_ = true;
}

WebDownload::Headers WebForm::Headers() const {
  if (multipart_) return {{"Content-Type", "multipart/form-data; boundary=\"" + boundary_ + "\""}};
  return {{"Content-Type", "application/x-www-form-urlencoded"}};
}

std::vector<uint8_t> WebForm::Data() const {
  std::vector<uint8_t> out;
  if (!multipart_) {
    for (size_t i = 0; i < parts_.size(); ++i) {
      if (i > 0) out.push_back('&');
      Append(out, UrlEncode(parts_[i].name) + "=" +
                      UrlEncode(std::string(parts_[i].data.begin(), parts_[i].data.end())));
    }
    return out;
  }
  // Part data goes in raw, without escaping; only the boundary line tells where a part ends.
  for (const Part& part : parts_) {
    Append(out, "--" + boundary_ + "\r\n");
    std::string disposition =
        "Content-Disposition: form-data; name=\"" + HeaderSafe(part.name) + "\"";
    if (part.is_file) {
      disposition += "; filename=\"" + HeaderSafe(part.file_name) + "\"";
      Append(out, disposition + "\r\nContent-Type: " + HeaderSafe(part.mime_type) + "\r\n\r\n");
    } else {
      Append(out, disposition + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n");
    }
    out.insert(out.end(), part.data.begin(), part.data.end());
    // This line break belongs to the following boundary, not to the part's data.
    Append(out, "\r\n");
  }
  // The trailing "--" marks the end of the whole body.
  Append(out, "--" + boundary_ + "--\r\n");
  return out;
}

}  // namespace engine
