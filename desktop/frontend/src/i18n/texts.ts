/** The shape of a dictionary built from an English one: the same keys, any texts. */
export type Texts<T> = { [K in keyof T]: T[K] extends string ? string : Texts<T[K]> };
