// Minimal typing of the PDF writer as this application uses it.
declare module 'pdfmake' {
  export interface DocumentPdf {
    getBase64(): Promise<string>;
    /** The laid-out document (its pages are known once this resolves). */
    getStream(): Promise<unknown>;
  }
  export interface PdfMake {
    createPdf(definition: object): DocumentPdf;
    addVirtualFileSystem(vfs: Record<string, string>): void;
    setProgressCallback(f: ((progression: number) => void) | undefined): void;
  }
  const pdfMake: PdfMake;
  export default pdfMake;
}
declare module 'pdfmake/build/vfs_fonts' {
  const vfs: Record<string, string>;
  export default vfs;
}
