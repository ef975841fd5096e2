// The text of a caught failure, as screens and results show it.

/** An Error's message, or the thrown value as text. */
export function messageErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
