// The smallest Windows program: the unsigned fixture of the signature tests (and, signed, the others).
int main() {
    return 0;
}
