// The desktop program's own values, read from desktop/config.h by the page
// build (vite.config.ts), so the page and the program never disagree.
declare const __QUORVANTA_CONFIG__: { version: string; supportAddress: string; changeLogAddress: string };

/** The page's version text. */
export const VERSION: string = __QUORVANTA_CONFIG__.version;
/** The maker's support e-mail address: the one "mailto:" the program opens. */
export const SUPPORT_ADDRESS: string = __QUORVANTA_CONFIG__.supportAddress;
/** The maker's change-log page. */
export const CHANGE_LOG_ADDRESS: string = __QUORVANTA_CONFIG__.changeLogAddress;

/** The product's name on this platform, as the diagnostics and the feedback mail start. */
export const PRODUCT_LINE = `Quorvanta for Linux ${VERSION}`;
