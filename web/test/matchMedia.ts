// jsdom has no matchMedia; the page asks it for the system theme and reduced motion.

/** A matchMedia that answers true only for the queries in `matching`. */
export function fakeMatchMedia(matching: readonly string[] = []): typeof window.matchMedia {
  return (query: string): MediaQueryList =>
    ({
      matches: matching.includes(query),
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}
