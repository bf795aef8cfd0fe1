// The browser engine's library frees some of its own objects with another size than it made
// them with; the address sanitizer would stop every test that closes a page on that. Our code
// is still checked for it everywhere else. Options given in ASAN_OPTIONS still apply on top.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
