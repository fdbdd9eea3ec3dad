// The fixed texts of the data layer's fault messages, one place for all of them so that tests and
// callers that match on a text use the same constant.
#pragma once

#include <string_view>

namespace wire::fault_texts {

// Byte buffer.
inline constexpr std::string_view kWriteOnCompressed =
    "cannot write typed data to a compressed buffer";
// Reading has a text of its own beside the one for writing, so a message tells which direction met
// the compressed buffer.
inline constexpr std::string_view kReadOnCompressed =
    "cannot read typed data from a compressed buffer";
inline constexpr std::string_view kCompressTwice = "buffer is already compressed";
// The limit goes between this and kUtfTooLongAfter: a limit of 100 reads "text too long for a
// short string: more than 100 bytes of UTF-8". The number counts encoded bytes, which can exceed
// the count of characters.
inline constexpr std::string_view kUtfTooLongBefore =
    "text too long for a short string: more than ";
inline constexpr std::string_view kUtfTooLongAfter = " bytes of UTF-8";
// The rejected id follows the colon. The range is that of one unsigned byte and is spelled out in
// the text, so a changed range has to be changed here as well.
inline constexpr std::string_view kTypeIdRange = "type id outside 0..255: ";
inline constexpr std::string_view kReadPastEnd = "read past the end of the buffer";
inline constexpr std::string_view kNegativeCount = "negative byte count: ";
inline constexpr std::string_view kTextTooLong = "text too long for a long string";
// Takes a detail after the colon, while kInflateTruncated below is complete by itself.
inline constexpr std::string_view kInflateCorrupt = "compressed data is corrupt: ";
inline constexpr std::string_view kInflateTruncated = "compressed data is truncated";
inline constexpr std::string_view kInflateTooLarge = "uncompressed data exceeds the limit of ";
inline constexpr std::string_view kDeflateFailed = "compression failed: ";

// Typed data codec.
inline constexpr std::string_view kBodyTooShortBefore = "body too short to be a typed object: ";
// Closes the text that kBodyTooShortBefore opens: a length of 3 gives "body too short to be a
// typed object: 3 bytes". The leading space belongs to the constant, so the number is joined
// without one.
inline constexpr std::string_view kBodyTooShortAfter = " bytes";
// The expected type comes first and the found one after kWrongContainerAfter; swapping them still
// reads well but says the opposite.
inline constexpr std::string_view kWrongContainerBefore = "expected type ";
inline constexpr std::string_view kWrongContainerAfter = ", found ";
inline constexpr std::string_view kNegativeObjectCount = "negative entry count of a typed object: ";
inline constexpr std::string_view kNegativeArrayCount = "negative element count of a typed array: ";
inline constexpr std::string_view kNegativeDataCount = "negative element or byte count: ";
inline constexpr std::string_view kUnknownTypeOnDecode = "unsupported type on decoding: ";
inline constexpr std::string_view kUnknownTypeOnEncode = "unsupported type on encoding: ";
// 32767 is the largest signed 16-bit number. It is part of the literal, so it does not follow a
// limit changed elsewhere.
inline constexpr std::string_view kTooManyItems = "more than 32767 entries or elements: ";
inline constexpr std::string_view kTooDeep = "typed data nested deeper than ";
inline constexpr std::string_view kMissingText = "text value is missing";

// Typed values and getters.
inline constexpr std::string_view kNullValue = "value is null: ";
// Takes two values: the kind held goes before kCastAfter and the type asked for goes after it.
inline constexpr std::string_view kCastBefore = "cannot read a value of kind ";
inline constexpr std::string_view kCastAfter = " as ";
inline constexpr std::string_view kKeyNotFound = "no entry under the key: ";
inline constexpr std::string_view kIndexOutOfRange = "index out of range: ";
inline constexpr std::string_view kByteRange = "value does not fit a byte: ";
inline constexpr std::string_view kShortRange = "value does not fit a short: ";
inline constexpr std::string_view kEnumeratorPosition = "enumerator is not on an element";
inline constexpr std::string_view kVectorSource = "cannot make a vector of this value";
inline constexpr std::string_view kVectorLength = "a vector needs exactly 3 components";

// JSON conversion.
inline constexpr std::string_view kJsonTooShort = "JSON text too short: ";
inline constexpr std::string_view kJsonNotObject = "JSON root is not an object";
inline constexpr std::string_view kJsonMalformed = "malformed JSON: ";
inline constexpr std::string_view kJsonNodeOfNoKind = "JSON node of no kind: ";

// Class-instance mapping.
inline constexpr std::string_view kNotSerializableBefore = "cannot serialize ";
// Joins two values, as in "cannot serialize A: class B is not serializable", where A stands before
// this piece and B after it.
inline constexpr std::string_view kNotSerializableMiddle = ": class ";
inline constexpr std::string_view kNotSerializableAfter = " is not serializable";
inline constexpr std::string_view kFieldNotMappable = "field value cannot be mapped: ";
inline constexpr std::string_view kElementNotMappable = "element cannot be mapped: ";
inline constexpr std::string_view kNoClassMarkers = "typed object is not a class instance";
inline constexpr std::string_view kClassNotFound = "class not found: ";
// A complete text with the class name at its end, worded differently from the three-part one
// above, so a match on one does not find the other.
inline constexpr std::string_view kClassNotSerializable = "class is not serializable: ";
inline constexpr std::string_view kNoClassLookup = "no class lookup is available for: ";

}  // namespace wire::fault_texts
