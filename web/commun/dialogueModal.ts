// What a modal dialog owes a keyboard user: the focus goes into it when it opens, Tab and
// Shift+Tab stay inside it, Escape answers as its cancel button does, and the focus goes back to
// where it was when the dialog closes (unless something else has taken it meanwhile).
import type { RefObject } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const FOCALISABLES = 'button, input, select, textarea, a[href], [tabindex]';

function focalisables(racine: HTMLElement, selecteur: string): HTMLElement[] {
  return [...racine.querySelectorAll<HTMLElement>(selecteur)].filter(
    (el) => !el.hasAttribute('disabled') && el.tabIndex >= 0 && el.getAttribute('type') !== 'hidden',
  );
}

/**
 * Takes the focus into `ref` (its first element matching `premier`, else its first focusable
 * one) unless it is already inside, and gives it back on close. Returns the keydown handler to
 * put on the dialog's element; `onEchap` absent, Escape is left to others.
 */
export function useDialogueModal(ref: RefObject<HTMLElement | null>, onEchap?: () => void, premier = FOCALISABLES): (e: KeyboardEvent) => void {
  const echap = useRef(onEchap);
  echap.current = onEchap;
  useEffect(() => {
    const precedent = document.activeElement as HTMLElement | null;
    const racine = ref.current;
    if (racine && !racine.contains(document.activeElement)) (focalisables(racine, premier)[0] ?? focalisables(racine, FOCALISABLES)[0])?.focus();
    return () => {
      const actif = document.activeElement;
      const libre = !actif || actif === document.body || (racine?.contains(actif) ?? false);
      if (libre && precedent?.isConnected) precedent.focus();
    };
  }, []);
  return (e: KeyboardEvent) => {
    const racine = ref.current;
    if (e.key === 'Escape' && echap.current) {
      e.preventDefault();
      e.stopPropagation();
      echap.current();
      return;
    }
    if (e.key !== 'Tab' || !racine) return;
    const elements = focalisables(racine, FOCALISABLES);
    if (!elements.length) return;
    const debut = elements[0]!;
    const fin = elements[elements.length - 1]!;
    if (e.shiftKey && (document.activeElement === debut || !racine.contains(document.activeElement))) {
      e.preventDefault();
      fin.focus();
    } else if (!e.shiftKey && document.activeElement === fin) {
      e.preventDefault();
      debut.focus();
    }
  };
}
