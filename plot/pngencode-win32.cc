/*
 * Encodes the picture as an indexed PNG through the Windows Imaging Component, then writes it to
 * disk. png_encode_file opens a COM apartment for the calling thread and has encode build the
 * whole file in a memory stream. Only once COM is closed again are the finished bytes written
 * through replace_file. encode stops at the first failing HRESULT and returns a text naming the
 * step, so no partial PNG reaches the file.
 */
#include "plot/pngencode.h"

#include "recio/replace_file.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Releases a COM interface at the end of its scope.
template <class T>
struct com_ptr {
  // Stays null until a COM call fills it through out(), so a failed call leaves nothing to
  // release.
  T* p = nullptr;
  ~com_ptr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  // Each com_ptr is filled once, so no earlier interface is overwritten without Release.
  T** out() { return &p; }
};

// Formats the HRESULT as eight hex digits after the failed step, e.g. "making the picture failed
// (0x80004005)".
std::string hr_text(const char* step, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (0x%08lx)", step,
                static_cast<unsigned long>(hr));
  return text;
}

// Encodes the picture as PNG into memory through the Windows Imaging
// Component; bytes receives the file's contents.
std::string encode(const uint8_t* pixels, int width, int height,
                   const uint8_t (*palette)[3], int colours, int depth,
                   std::vector<uint8_t>& bytes) {
  com_ptr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                                CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()));
  if (FAILED(hr)) return hr_text("starting the imaging component", hr);
  com_ptr<IStream> stream;
  // TRUE lets the stream free its memory block when it is released, so the bytes must be copied
  // out before encode returns.
  hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
  if (FAILED(hr)) return hr_text("making a memory stream", hr);
  com_ptr<IWICBitmapEncoder> encoder;
  hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
  if (SUCCEEDED(hr))
    hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
  if (FAILED(hr)) return hr_text("making the PNG encoder", hr);
  com_ptr<IWICBitmapFrameEncode> frame;
  com_ptr<IPropertyBag2> props;
  hr = encoder->CreateNewFrame(frame.out(), props.out());
  if (SUCCEEDED(hr)) hr = frame->Initialize(props.p);
  if (SUCCEEDED(hr)) hr = frame->SetSize(UINT(width), UINT(height));
  if (FAILED(hr)) return hr_text("making the picture", hr);
  const GUID want = depth == 1   ? GUID_WICPixelFormat1bppIndexed
                    : depth == 2 ? GUID_WICPixelFormat2bppIndexed
                    : depth == 4 ? GUID_WICPixelFormat4bppIndexed
                                 : GUID_WICPixelFormat8bppIndexed;
  WICPixelFormatGUID format = want;
  hr = frame->SetPixelFormat(&format);
  if (FAILED(hr)) return hr_text("setting the pixel format", hr);
  if (!IsEqualGUID(format, want)) return "indexed pixels not supported";
  com_ptr<IWICPalette> pal;
  WICColor colour[256];
  for (int i = 0; i < colours; ++i) {
    // WICColor is 0xAARRGGBB with full alpha, so (255, 128, 0) becomes 0xFFFF8000.
    colour[i] = 0xFF000000u | (WICColor(palette[i][0]) << 16) |
                (WICColor(palette[i][1]) << 8) | WICColor(palette[i][2]);
  }
  hr = factory->CreatePalette(pal.out());
  if (SUCCEEDED(hr)) hr = pal->InitializeCustom(colour, UINT(colours));
  if (SUCCEEDED(hr)) hr = frame->SetPalette(pal.p);
  if (FAILED(hr)) return hr_text("setting the palette", hr);

  // Rows packed as the format wants them, leftmost pixel in the top bits.
  const int per_byte = 8 / depth;
  // Rounds up to whole bytes; width 10 at depth 2 (4 pixels a byte) gives a stride of 3.
  const UINT stride = UINT((width + per_byte - 1) / per_byte);
  // The vector starts zeroed, which the OR below relies on and which leaves the padding bits of
  // each row's last byte at zero.
  std::vector<uint8_t> packed(std::size_t(stride) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + std::size_t(y) * std::size_t(width);
    uint8_t* row = packed.data() + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Depth 2, x = 5: x % 4 = 1, so the shift is 8 - 2 * 2 = 4 and the index lands in bits 5 and
      // 4; at depth 8 the shift is always 0.
      const int shift = 8 - depth * (x % per_byte + 1);
      row[x / per_byte] |= uint8_t(src[x] << shift);
    }
  }
  hr = frame->WritePixels(UINT(height), stride, UINT(packed.size()),
                          packed.data());
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (FAILED(hr)) return hr_text("encoding the picture", hr);

  STATSTG st;
  // The memory block can be larger than what was written, so the stream's own size decides how
  // many bytes are copied.
  hr = stream->Stat(&st, STATFLAG_NONAME);
  HGLOBAL mem = nullptr;
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream.p, &mem);
  if (FAILED(hr)) return hr_text("reading the encoded picture", hr);
  const void* data = GlobalLock(mem);
  if (!data) return "reading the encoded picture failed";
  const auto* b = static_cast<const uint8_t*>(data);
  bytes.assign(b, b + st.cbSize.QuadPart);
  GlobalUnlock(mem);
  return {};
}

// COM for this thread, for as long as the picture is being made.
struct com_session {
  // Runs as the object is built, so the result is known before any COM call.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~com_session() {
    // Only a successful CoInitializeEx is paired with CoUninitialize.
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

std::string png_encode_file(const char* name, const uint8_t* pixels, int width,
                            int height, const uint8_t (*palette)[3],
                            int colours, int depth) {
  std::vector<uint8_t> bytes;
  {
    com_session com;
    // RPC_E_CHANGED_MODE means COM is already running on this thread in another mode, which is
    // still usable.
    if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) {
      return hr_text("starting COM", com.hr);
    }
    std::string failed =
        encode(pixels, width, height, palette, colours, depth, bytes);
    if (!failed.empty()) return failed;
  }
  return replace_file(name, [&](FILE* fp) -> std::string {
    if (std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) {
      return "write failed";
    }
    return {};
  });
}
