// Layers shown above the application outside its own tree (the document viewer…): each one
// registers how it closes, so that locking the device closes them all at once.

const fermetures = new Set<() => void>();

/** Registers how a layer closes; returns the function that forgets it. */
export function enregistrerCouche(fermer: () => void): () => void {
  fermetures.add(fermer);
  return () => void fermetures.delete(fermer);
}

/** Closes every registered layer (a failing one does not keep the others open). */
export function fermerCouches(): void {
  for (const fermer of [...fermetures]) {
    try {
      fermer();
    } catch {
      // the next layers still close
    }
  }
}

/**
 * Makes everything in the page body inert and hidden except the body's child that holds `dedans`,
 * including what is added later, until the returned function restores each element as it was.
 */
export function isolerHors(dedans: Element): () => void {
  const corps = dedans.ownerDocument.body;
  let garde: Element = dedans;
  while (garde.parentElement && garde.parentElement !== corps) garde = garde.parentElement;
  const touches = new Map<Element, { inert: boolean; hidden: boolean }>();
  const isoler = (el: Element) => {
    if (el === garde || touches.has(el) || el.tagName === 'SCRIPT') return;
    touches.set(el, { inert: el.hasAttribute('inert'), hidden: el.hasAttribute('hidden') });
    el.setAttribute('inert', '');
    el.setAttribute('hidden', '');
  };
  for (const el of [...corps.children]) isoler(el);
  const observateur = typeof MutationObserver === 'undefined' ? null : new MutationObserver(() => [...corps.children].forEach(isoler));
  observateur?.observe(corps, { childList: true });
  return () => {
    observateur?.disconnect();
    for (const [el, avant] of touches) {
      el.toggleAttribute('inert', avant.inert);
      el.toggleAttribute('hidden', avant.hidden);
    }
  };
}
