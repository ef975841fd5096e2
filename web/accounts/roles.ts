// Roles and the permission flags each one grants.

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

export interface Permissions {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

const TABLE: Record<'proprietaire' | 'gestionnaire' | 'operateur', Permissions & { libelle: string }> = {
  proprietaire: {
    libelle: 'Propriétaire',
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: true,
    peutGererParametres: true,
    peutVoirAudit: true,
  },
  gestionnaire: {
    libelle: 'Gestionnaire',
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: true,
  },
  operateur: {
    libelle: 'Opérateur',
    peutEcrire: true,
    peutSupprimer: false,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: false,
  },
};

const LECTEUR: Permissions & { libelle: string } = {
  libelle: 'Lecteur',
  peutEcrire: false,
  peutSupprimer: false,
  peutGererEquipe: false,
  peutGererParametres: false,
  peutVoirAudit: false,
};

function ligne(role: unknown): Permissions & { libelle: string } {
  return typeof role === 'string' && Object.hasOwn(TABLE, role)
    ? TABLE[role as keyof typeof TABLE]
    : LECTEUR;
}

/** Flags of a role; any unknown or missing role reads as `lecteur`. */
export function permissionsDe(role: unknown): Permissions {
  const l = ligne(role);
  return {
    peutEcrire: l.peutEcrire,
    peutSupprimer: l.peutSupprimer,
    peutGererEquipe: l.peutGererEquipe,
    peutGererParametres: l.peutGererParametres,
    peutVoirAudit: l.peutVoirAudit,
  };
}

export function libelleRole(role: unknown): string {
  return ligne(role).libelle;
}

/** No account current: nothing is allowed. */
export const AUCUNE_PERMISSION: Permissions = permissionsDe(undefined);
