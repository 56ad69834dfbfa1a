// One indexed database of the web view, opened on first use and shared; a
// failed opening is forgotten so the next operation tries again. Every
// operation is one request in a transaction of its own, settled only once
// the transaction has committed.

export type DatabaseFactory = () => IDBFactory | undefined;

export interface DatabaseShape {
  name: string;
  version: number;
  /** Makes the stores a new or older database lacks. */
  upgrade(db: IDBDatabase): void;
  /** The error for no indexed database, or one that would not open. */
  unavailable(kind: "none" | "open"): Error;
  /** The error of a failed or aborted request. */
  failure(error: DOMException | null | undefined): Error;
}

const pageFactory: DatabaseFactory = () => {
  try {
    return globalThis.indexedDB ?? undefined;
  } catch {
    return undefined;
  }
};

export function database(described: DatabaseShape) {
  let factory = pageFactory;
  let opening: Promise<IDBDatabase> | null = null;

  const open = (): Promise<IDBDatabase> => {
    if (opening) return opening;
    const idb = factory();
    if (!idb) return Promise.reject(described.unavailable("none"));
    const attempt = new Promise<IDBDatabase>((resolve, reject) => {
      let request: IDBOpenDBRequest;
      try {
        request = idb.open(described.name, described.version);
      } catch {
        reject(described.unavailable("open"));
        return;
      }
      request.onupgradeneeded = () => described.upgrade(request.result);
      request.onsuccess = () => {
        const db = request.result;
        // Another page asking for a newer version must not wait on us.
        db.onversionchange = () => {
          db.close();
          opening = null;
        };
        resolve(db);
      };
      request.onerror = () => reject(described.unavailable("open"));
      request.onblocked = () => reject(described.unavailable("open"));
    });
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
    return attempt;
  };

  return {
    /** Tests hand in their own database factory; the next operation opens afresh. */
    useFactory(next: DatabaseFactory): void {
      opening?.then((db) => db.close(), () => undefined);
      opening = null;
      factory = next;
    },
    async run<T>(store: string, mode: IDBTransactionMode, ask: (s: IDBObjectStore) => IDBRequest): Promise<T> {
      const db = await open();
      return new Promise<T>((resolve, reject) => {
        let tx: IDBTransaction;
        let request: IDBRequest;
        try {
          tx = db.transaction(store, mode);
          request = ask(tx.objectStore(store));
        } catch (e) {
          reject(described.failure(e instanceof DOMException ? e : null));
          return;
        }
        let result: T;
        request.onsuccess = () => {
          result = request.result as T;
        };
        tx.oncomplete = () => resolve(result);
        tx.onerror = () => reject(described.failure(tx.error ?? request.error));
        tx.onabort = () => reject(described.failure(tx.error ?? request.error));
      });
    },
  };
}
