// The Wayland backend: compose sequences (dead keys, Multi_key) through the locale's compose
// table, as the X11 backend's input method composes them.
#include "backend/wayland/WaylandPrivate.h"

#include <cstdio>
#include <cstdlib>

using namespace wayland;

namespace {

// The keys that start a sequence in the compose tables: the dead accents and the compose key.
bool StartsSequence(xkb_keysym_t Sym) {
  return Sym == XKB_KEY_Multi_key ||
         (Sym >= XKB_KEY_dead_grave && Sym <= XKB_KEY_dead_longsolidusoverlay);
}

// The locale whose compose table applies, as the C library chooses its character type.
const char* CharacterLocale() {
  for (const char* Name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* Value = std::getenv(Name); Value && *Value)
      return Value;
  return "C";
}

} // namespace

// The locale's table, or one line saying why there is none (the context keeps libxkbcommon's
// own lines about the files it looked for back: ours says it once).
void TWaylandBackend::TImpl::LoadComposeTable() {
  FComposeTried = true;
  const char* Locale = CharacterLocale();
  FComposeTable = gXkb.ComposeTableNewFromLocale(FXkbContext, Locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (!FComposeTable)
    std::fprintf(stderr, "no compose sequences: no compose table for the locale \"%s\"\n", Locale);
}

// A sequence goes through the seat's compose state from the first key that starts one; before
// that (and where no table loads) keys type what they type alone. Each press is fed, repeats
// too, as the X server's repeats reach the X11 backend's input method:
//
//   the compose state after the key     the key types
//   nothing (no sequence), or a         Text, its own text
//   modifier the state ignored
//   composing (a sequence goes on)      nothing
//   composed (the key ended one)        the sequence's text
//   cancelled (no sequence has it)      nothing, and the next key starts afresh
std::string TWaylandBackend::TImpl::Compose(TSeat& S, xkb_keysym_t Sym, std::string Text) {
  if (!S.Compose && StartsSequence(Sym)) {
    if (!FComposeTried && FXkbContext)
      LoadComposeTable();
    if (FComposeTable)
      S.Compose = gXkb.ComposeStateNew(FComposeTable, XKB_COMPOSE_STATE_NO_FLAGS);
  }
  if (!S.Compose || gXkb.ComposeStateFeed(S.Compose, Sym) == XKB_COMPOSE_FEED_IGNORED)
    return Text;
  switch (gXkb.ComposeStateGetStatus(S.Compose)) {
  case XKB_COMPOSE_NOTHING:
    return Text;
  case XKB_COMPOSE_COMPOSING:
    return "";
  case XKB_COMPOSE_COMPOSED: {
    char Short[64];
    const int Length = gXkb.ComposeStateGetUtf8(S.Compose, Short, sizeof Short);
    std::string Composed;
    if (Length > 0 && std::size_t(Length) < sizeof Short) {
      Composed = Short;
    } else if (Length > 0) {
      Composed.resize(std::size_t(Length) + 1);
      gXkb.ComposeStateGetUtf8(S.Compose, Composed.data(), Composed.size());
      Composed.resize(std::size_t(Length));
    }
    gXkb.ComposeStateReset(S.Compose);
    return Composed;
  }
  case XKB_COMPOSE_CANCELLED:
    gXkb.ComposeStateReset(S.Compose);
    return "";
  }
  return Text;
}

// A sequence does not go on across a change of window or keymap.
void TWaylandBackend::TImpl::ResetCompose(TSeat& S) {
  if (S.Compose)
    gXkb.ComposeStateReset(S.Compose);
}

void TWaylandBackend::TImpl::FreeCompose(TSeat& S) {
  if (S.Compose)
    gXkb.ComposeStateUnref(S.Compose);
  S.Compose = nullptr;
}
