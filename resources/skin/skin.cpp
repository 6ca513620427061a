// The skin's pictures are linked as resource objects beside this library; this file only gives
// the static library a body, which the build requires.
