// FW_IMAGE_ENTRY accessors and the writer.
#include "package/ImageEntry.h"

#include "package/WideText.h"
#include "sys/ByteOrder.h"

namespace package {

// Reads the little-endian u32 at byte 0 of the 80-byte entry. A value of 0 makes IsEmpty true, and
// the writer leaves unused slots zeroed, so every slot without an image reads as empty.
uint32_t FW_IMAGE_ENTRY::ImageSize() const { return sys::ReadLe32(m_bytes, kEntryImageSizeOffset); }
uint32_t FW_IMAGE_ENTRY::RecordSize() const { return sys::ReadLe32(m_bytes, kEntryRecordSizeOffset); }
std::u16string FW_IMAGE_ENTRY::Name() const { return ReadWideText(m_bytes, kEntryNameOffset, kEntryNameUnits); }
// Malformation refuses a non-empty entry whose 30 name units hold no NUL, so Name on an accepted
// entry always stops before the field's end.
bool FW_IMAGE_ENTRY::NameHasNul() const { return HasWideNul(m_bytes, kEntryNameOffset, kEntryNameUnits); }
uint16_t FW_IMAGE_ENTRY::LayoutId() const { return sys::ReadLe16(m_bytes, kEntryLayoutIdOffset); }
uint8_t FW_IMAGE_ENTRY::Major() const { return m_bytes[kEntryMajorOffset]; }
uint8_t FW_IMAGE_ENTRY::Minor() const { return m_bytes[kEntryMinorOffset]; }
uint32_t FW_IMAGE_ENTRY::Build() const { return sys::ReadLe32(m_bytes, kEntryBuildOffset); }
uint32_t FW_IMAGE_ENTRY::StoredCrc() const { return sys::ReadLe32(m_bytes, kEntryCrcOffset); }

void ImageEntryWriter::SetImageSize(uint32_t size) { sys::WriteLe32(m_bytes, kEntryImageSizeOffset, size); }
void ImageEntryWriter::SetRecordSize(uint32_t size) { sys::WriteLe32(m_bytes, kEntryRecordSizeOffset, size); }
// BuildPackage ignores this result because CheckImage has already limited the name to 29 units
// with no NUL.
bool ImageEntryWriter::SetName(std::u16string_view name) {
    return WriteWideText(m_bytes, kEntryNameOffset, kEntryNameUnits, name);
}
void ImageEntryWriter::SetLayoutId(uint16_t id) { sys::WriteLe16(m_bytes, kEntryLayoutIdOffset, id); }
// Major and minor take one byte each, at 70 and 71, and build takes four bytes from 72. Together
// they fill bytes 70..75, which ends just before the CRC at 76.
void ImageEntryWriter::SetVersion(uint8_t major, uint8_t minor, uint32_t build) {
    m_bytes[kEntryMajorOffset] = major;
    m_bytes[kEntryMinorOffset] = minor;
    sys::WriteLe32(m_bytes, kEntryBuildOffset, build);
}

// Writes only the four CRC bytes. The trailer's checksum mark is set separately by WriteChecksums,
// and without that mark a reader ignores these bytes.
void ImageEntryWriter::SetCrc(uint32_t crc) { sys::WriteLe32(m_bytes, kEntryCrcOffset, crc); }

} // namespace package
