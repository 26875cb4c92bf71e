// Decimal conversion.
#include "platform/platform.h"
#include "zelkorw/util.h"

extern "C" {

// Converts between int32_t and decimal text, reporting overflow through the last error, which both
// calls first reset to 0. util_itoa needs room for digits characters plus the terminator.
ZK_API char *util_itoa(int32_t value, char *buf, int32_t digits) {
  zk::set_last_error(0);
  int count = 1;
  for (int32_t v = value / 10; v > 0; v /= 10) ++count;
  if (value < 0 || count > digits) {
    buf[0] = 0;
    zk::set_last_error(ERROR_ARITHMETIC_OVERFLOW);
    return buf;
  }
  buf[count] = 0;
  int32_t v = value;
  for (int i = count - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
  return buf;
}

ZK_API int32_t util_atoi(const char *s) {
  zk::set_last_error(0);
  bool negative = false;
  if (*s == '-') {
    negative = true;
    ++s;
  }
  int32_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    // From 107374182 one more digit gives at most 1073741829, which still fits int32_t.
    if (value > 107374182) {
      zk::set_last_error(ERROR_ARITHMETIC_OVERFLOW);
      return 0;
    }
    value = value * 10 + (*s - '0');
  }
  return negative ? -value : value;
}
}
