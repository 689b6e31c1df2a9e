/* The probe of binlist-embed: compiled, without LTO, with the flags of the
   objects the assets go into, it shows the kind of object to write. Its
   bytes give the width and alignment of unsigned long. */
#include <stddef.h>

struct binlist_probe_ulong {
    char c;
    unsigned long l;
};

extern const unsigned char binlist_probe[16];
extern const unsigned long binlist_probe_size;

const unsigned char binlist_probe[16] = {
    'b', 'i', 'n', 'l', 'i', 's', 't', '-', 'p', 'r', 'o', 'b', 'e',
    (unsigned char)sizeof(unsigned long),
    (unsigned char)offsetof(struct binlist_probe_ulong, l),
    0};
const unsigned long binlist_probe_size = sizeof binlist_probe;
