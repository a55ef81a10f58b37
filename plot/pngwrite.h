// An indexed-colour PNG file made in memory, for pictures like the chart:
// few colours, long runs along the rows and many rows the same as the one
// above. No library: the deflate stream holds only runs (repeats of the
// byte before) under Huffman codes made for the picture.
#pragma once

#include <cstdint>
#include <vector>

// The whole file for width x height indices (row by row, each below
// colours) at depth bits a pixel (1, 2, 4 or 8) with the given palette of
// 1 to 256 colours. The caller has checked the size, palette and indices.
// drawn_rows, when not null, is 0 for each row that is all index 0: such a
// row is not read.
std::vector<uint8_t> png_file_bytes(const uint8_t* pixels, int width,
                                    int height, const uint8_t (*palette)[3],
                                    int colours, int depth,
                                    const uint8_t* drawn_rows = nullptr);
