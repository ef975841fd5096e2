// Saving files and opening WhatsApp: through the desktop host, or the browser's own means.
import { NUMERO_SUPPORT_WHATSAPP } from '../commun/configuration';
import { messageErreur } from '../commun/erreurs';
import { nomDossierApplication, octetsEnBase64, pontHote, type PontHote } from './pont';

export interface ResultatEnregistrement {
  ok: boolean;
  chemin: string;
  message: string;
}

export interface ResultatWhatsApp {
  ok: boolean;
  url: string;
  message: string;
}

function base64EnOctets(contenu: string): Uint8Array {
  const binaire = atob(contenu.replace(/\s/g, ''));
  const octets = new Uint8Array(binaire.length);
  for (let i = 0; i < binaire.length; i++) octets[i] = binaire.charCodeAt(i);
  return octets;
}

async function parHote(
  pont: PontHote,
  nomFichier: string,
  contenuBase64: string,
  ouvrirApres: boolean,
): Promise<ResultatEnregistrement> {
  try {
    const chemin = String(
      await pont.invoke('enregistrer_fichier_local', {
        dossierApp: nomDossierApplication(),
        nomFichier,
        contenuBase64,
        ouvrirApres,
      }),
    );
    return { ok: true, chemin, message: 'Fichier enregistré dans : ' + chemin };
  } catch (e) {
    return { ok: false, chemin: '', message: "Échec d'enregistrement Windows : " + messageErreur(e) };
  }
}

function telecharger(nomFichier: string, typeMime: string, octets: () => Uint8Array): ResultatEnregistrement {
  // The phone bridge has no save of its own here yet: it takes the browser's download path.
  try {
    const blob = new Blob([octets() as BlobPart], { type: typeMime });
    const adresse = URL.createObjectURL(blob);
    const lien = document.createElement('a');
    lien.href = adresse;
    lien.download = nomFichier;
    lien.style.display = 'none';
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    // Large files need time to be handed to the download before their address is released.
    setTimeout(() => URL.revokeObjectURL(adresse), Math.max(1500, blob.size / 10_000));
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (e) {
    return { ok: false, chemin: '', message: 'Échec du téléchargement : ' + messageErreur(e) };
  }
}

/** Saves a file in the user's documents (desktop) or downloads it (browser). */
export async function enregistrerFichier(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres = false,
): Promise<ResultatEnregistrement> {
  const pont = pontHote();
  if (pont) return parHote(pont, nomFichier, contenuBase64, ouvrirApres);
  return telecharger(nomFichier, typeMime, () => base64EnOctets(contenuBase64));
}

/**
 * The same for content held as bytes (large files): the browser downloads them as they are;
 * for the desktop host they are turned into Base64 by `versBase64`, which may work in slices.
 */
export async function enregistrerFichierOctets(
  nomFichier: string,
  typeMime: string,
  octets: Uint8Array,
  ouvrirApres = false,
  versBase64: (octets: Uint8Array) => string | Promise<string> = octetsEnBase64,
): Promise<ResultatEnregistrement> {
  const pont = pontHote();
  if (!pont) return telecharger(nomFichier, typeMime, () => octets);
  let contenu: string;
  try {
    contenu = await versBase64(octets);
  } catch (e) {
    return { ok: false, chemin: '', message: "Échec d'enregistrement Windows : " + messageErreur(e) };
  }
  return parHote(pont, nomFichier, contenu, ouvrirApres);
}

/** The click-to-chat address: the number's digits (else the support number's) and the text. */
export function adresseWhatsApp(message: string, numero: string = NUMERO_SUPPORT_WHATSAPP): string {
  const chiffres = numero.replace(/\D/g, '') || NUMERO_SUPPORT_WHATSAPP.replace(/\D/g, '');
  const encode = encodeURIComponent(message).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
  return 'https://wa.me/' + chiffres + '?text=' + encode;
}

export const MESSAGE_WHATSAPP_OUVERT = "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";

/** Opens a WhatsApp conversation with a pre-filled message; always reports success. */
export async function ouvrirWhatsApp(message: string, numero: string = NUMERO_SUPPORT_WHATSAPP): Promise<ResultatWhatsApp> {
  const url = adresseWhatsApp(message, numero);
  let ouvert = false;
  const pont = pontHote();
  if (pont) {
    try {
      await pont.invoke('ouvrir_url_externe', { url });
      ouvert = true;
    } catch {
      // Falls back to the browser below.
    }
  }
  if (!ouvert) {
    try {
      window.open(url, '_blank', 'noopener,noreferrer');
    } catch {
      // Nothing more can be done; the address is still returned.
    }
  }
  return { ok: true, url, message: MESSAGE_WHATSAPP_OUVERT };
}
