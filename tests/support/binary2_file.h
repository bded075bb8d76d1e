// Plain Binary II files for tests: members given field by field, each a
// 128-byte header and its data padded to 128-byte blocks. Every field can be
// set to what a damaged or unusual file holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fixture {

// ProDOS date and time words.
int ProdosDate(int year, int month, int day);
int ProdosClock(int hour, int minute);

struct Binary2Member {
    std::string name;
    int file_type = 0x04;  // TXT
    int aux_type = 0;
    int blocks = 1;
    int mod_date = ProdosDate(89, 12, 25);
    int mod_time = ProdosClock(13, 5);
    int create_date = ProdosDate(88, 1, 2);
    int create_time = ProdosClock(9, 30);
    std::string data;                    // stored after the header, padded to blocks
    std::optional<long> length;          // the length field; data's size by default
    std::optional<int> name_length;      // the name length byte; name's size by default
    std::optional<int> files_to_follow;  // the members after this one by default
    long blocks_used = 0;
    int second_id = 0x02;
    int access = 0xE3;
    int storage_type = 0;
};

std::string Binary2File(const std::vector<Binary2Member>& members);

}  // namespace fixture
