/* Prints the argon2id text of a password (argv[1]) with the server's parameters (src/org/passwords.hpp:
 * 19456 KiB, 2 passes, 1 lane, 16 bytes of salt, 32 of hash), for accounts of the benchmark database. */
#include <argon2.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>

int main(int argc, char **argv) {
    unsigned char salt[16];
    char encoded[256];
    if (argc != 2 || getrandom(salt, sizeof salt, 0) != (ssize_t)sizeof salt) return 2;
    if (argon2id_hash_encoded(2, 19456, 1, argv[1], strlen(argv[1]), salt, sizeof salt, 32, encoded,
                              sizeof encoded) != ARGON2_OK) {
        return 1;
    }
    puts(encoded);
    return 0;
}
