#pragma once
// SHA-256 of a byte string, as lowercase hex: the log names each image by it, so that a record says
// exactly which bytes went into a board.
#include <cstdint>
#include <string>
#include <vector>

std::string Sha256Hex(const std::vector<uint8_t>& bytes);
